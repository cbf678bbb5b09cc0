#include "docsite/site_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace osmerin::docsite {
namespace {

// Idle time after which a connection is closed: a keep-alive connection
// between requests, a client that stopped sending, a stalled download.
constexpr unsigned idleSeconds = 60;
// Per connection, for the request line, the headers and the answer's head;
// a request whose head does not fit gets 414 or 431.
constexpr std::size_t connectionMemory = 32 * 1024;
constexpr unsigned mostConnections = 10'000;

// The longest queue of connections the kernel keeps for a listener.
unsigned listenBacklog() {
    unsigned maximum = 4096;
    std::ifstream("/proc/sys/net/core/somaxconn") >> maximum;
    return maximum;
}

// A connection takes one descriptor, a download one more; a few stay for
// the folder's watcher and the process itself.
unsigned connectionLimit() {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t usable = files.rlim_cur > 64 ? (files.rlim_cur - 64) / 2 : 8;
    return static_cast<unsigned>(std::clamp<rlim_t>(usable, 8, mostConnections));
}

// Called once when a request's head has arrived and again as its body
// does; answered once the whole request is in, so that the connection can
// carry the next one (an answer queued earlier closes it).
MHD_Result onRequest(void* routes, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char*, size_t* bodyBytes, void** seen) {
    static char headArrived;
    if (*seen == nullptr) {
        *seen = &headArrived;
        return MHD_YES;
    }
    if (*bodyBytes > 0) {
        *bodyBytes = 0;  // no route takes a body
        return MHD_YES;
    }
    return static_cast<const Routes*>(routes)->answer(connection, method, url) ? MHD_YES : MHD_NO;
}

struct AddressList {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

void raiseOpenFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}

SiteServer::SiteServer(const std::vector<Standard>& catalogue, const Library* library,
                       const std::string& host, int port)
    : routes_(catalogue, library) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
        throw std::runtime_error("cannot resolve " + host);
    const std::unique_ptr<addrinfo, AddressList> addresses(found);

    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL;
    if (found->ai_family == AF_INET6) flags |= MHD_USE_IPv6;
    daemon_ = MHD_start_daemon(
        flags, static_cast<std::uint16_t>(port), nullptr, nullptr, onRequest, &routes_,
        MHD_OPTION_SOCK_ADDR, found->ai_addr, MHD_OPTION_LISTEN_BACKLOG_SIZE, listenBacklog(),
        MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, connectionLimit(),
        MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        connectionMemory, MHD_OPTION_END);
    if (daemon_ == nullptr)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = bound != nullptr ? bound->port : port;
}

SiteServer::~SiteServer() {
    MHD_stop_daemon(daemon_);
}

}  // namespace osmerin::docsite
