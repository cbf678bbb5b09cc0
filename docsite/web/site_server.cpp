#include "docsite/web/site_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "docsite/http/form_fields.h"
#include "docsite/http/mhd_answer.h"
#include "docsite/http/request_framing.h"
#include "docsite/web/reply.h"
#include "site/addresses.h"

namespace osmerin::docsite {
namespace {

// Idle time after which a connection is closed: a client that stopped
// reading, a stalled download.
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

// A connection takes one descriptor, a download two more (the file as sent
// and as watched for shrinking); a few stay for
// the folder's watcher and the process itself.
unsigned connectionLimit() {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t usable = files.rlim_cur > 64 ? (files.rlim_cur - 64) / 3 : 8;
    return static_cast<unsigned>(std::clamp<rlim_t>(usable, 8, mostConnections));
}

std::optional<std::string> argument(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// A request that another reader of the stream could frame differently is
// answered and its connection closed, so that nothing behind it is read.
MHD_Result refuse(MHD_Connection* connection, unsigned status, const char* allow = nullptr) {
    MHD_Response* response = emptyResponse();
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (allow != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    return queueResponse(connection, status, response) ? MHD_YES : MHD_NO;
}

struct AddressList {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// One request on its way: its target as it came, and the answer a worker
// made for it, once it has.
struct Exchange {
    std::string target;
    bool headChecked = false;
    std::optional<std::string> body;  // a POST's, as it comes
    std::optional<Reply> ready;
};

// A form of a thousand lines of numbers and titles, with room to spare.
constexpr std::uint64_t mostFormBytes = 64 * 1024;

}  // namespace

struct ServerCallbacks {
    // Called once when a request's head has arrived and again when the
    // whole request has, which is at once: no request has a body. Answered
    // then, so that the connection can carry the next request (an answer
    // queued at the first call closes it), or after a worker has made the
    // answer and the connection has been resumed.
    static MHD_Result onRequest(void* server, MHD_Connection* connection, const char* url,
                                const char* method, const char* version, const char* body,
                                size_t* bodyBytes, void** context) {
        auto& self = *static_cast<SiteServer*>(server);
        auto* exchange = static_cast<Exchange*>(*context);
        if (!exchange->headChecked) {
            exchange->headChecked = true;
            self.connections_.headArrived(socketOf(connection));
            std::uint64_t length = 0;
            if (!wellFramed(connection, {method, exchange->target, version}, length))
                return refuse(connection, MHD_HTTP_BAD_REQUEST);
            const std::string_view verb = method;
            const bool posts = self.routes_.takesPost(url);
            if (verb == MHD_HTTP_METHOD_POST && posts) {
                if (length > mostFormBytes) return refuse(connection, MHD_HTTP_CONTENT_TOO_LARGE);
                const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                               MHD_HTTP_HEADER_CONTENT_TYPE);
                if (length > 0 && (type == nullptr || !isUrlEncodedForm(type)))
                    return refuse(connection, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE);
                exchange->body.emplace().reserve(length);
                return MHD_YES;
            }
            if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD)
                return refuse(connection, MHD_HTTP_METHOD_NOT_ALLOWED,
                              posts ? "GET, HEAD, POST" : "GET, HEAD");
            // Only a POST has a body here.
            if (length > 0) return refuse(connection, MHD_HTTP_BAD_REQUEST);
            return MHD_YES;
        }
        if (*bodyBytes > 0) {
            exchange->body->append(body, *bodyBytes);  // framed by its length, so never more
            *bodyBytes = 0;
            return MHD_YES;
        }
        if (exchange->ready)
            return queueReply(connection, std::move(*exchange->ready), self.connections_) ? MHD_YES
                                                                                          : MHD_NO;
        Request request{url, argument(connection, "q"),
                        argument(connection, std::string(addresses::downloadKey).c_str()),
                        argument(connection, "page"), std::move(exchange->body)};
        // The server leaves out a HEAD's body.
        if (!self.routes_.needsIndex(request.path))
            return queueReply(connection, self.routes_.reply(request), self.connections_) ? MHD_YES
                                                                                          : MHD_NO;
        // Once the server is stopping, nothing more is handed to workers: a
        // suspended connection left behind would stop the stop.
        const std::lock_guard lock(self.stopping_.mutex);
        if (self.stopping_.now) return refuse(connection, MHD_HTTP_SERVICE_UNAVAILABLE);
        MHD_suspend_connection(connection);
        self.workers_.post([&self, connection, exchange, request = std::move(request)] {
            exchange->ready = self.routes_.reply(request);
            MHD_resume_connection(connection);
        });
        return MHD_YES;
    }

    // Called with the request line's target before it is decoded, which
    // cuts it at a NUL: the exchange begins here.
    static void* onTarget(void*, const char* target, MHD_Connection*) {
        auto* exchange = new Exchange;
        exchange->target = target;
        return exchange;
    }

    static void onCompleted(void* server, MHD_Connection* connection, void** context,
                            MHD_RequestTerminationCode how) {
        delete static_cast<Exchange*>(*context);
        *context = nullptr;
        // Only a connection that carries on owes the next head; one that
        // ends is told of as closed after this.
        if (how == MHD_REQUEST_TERMINATED_COMPLETED_OK)
            static_cast<SiteServer*>(server)->connections_.awaitHead(socketOf(connection));
    }

    static void onConnection(void* server, MHD_Connection* connection, void**,
                             MHD_ConnectionNotificationCode code) {
        auto& connections = static_cast<SiteServer*>(server)->connections_;
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            connections.awaitHead(socketOf(connection));
        else
            connections.closing(socketOf(connection));  // before its socket is closed
    }
};

void raiseOpenFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}

SiteServer::SiteServer(const DocumentSource& source, const std::string& host, int port,
                       ServerLimits limits, std::string accelRedirect)
    : routes_(source, std::move(accelRedirect)),
      connections_(limits.headDeadline),
      workers_(std::max(2u, std::thread::hardware_concurrency())) {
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
    const unsigned connections = limits.connections ? limits.connections : connectionLimit();
    // As nginx's limit_conn: one address never takes all, and a team behind
    // one address still has room.
    const unsigned perClient =
        limits.perClient ? limits.perClient : std::clamp(connections / 8, 4u, 1024u);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (found->ai_family == AF_INET6) flags |= MHD_USE_IPv6;
    daemon_ = MHD_start_daemon(
        flags, static_cast<std::uint16_t>(port), nullptr, nullptr, ServerCallbacks::onRequest, this,
        MHD_OPTION_SOCK_ADDR, found->ai_addr, MHD_OPTION_LISTEN_BACKLOG_SIZE, listenBacklog(),
        MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, connections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, perClient, MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemory, MHD_OPTION_URI_LOG_CALLBACK,
        ServerCallbacks::onTarget, this, MHD_OPTION_NOTIFY_COMPLETED, ServerCallbacks::onCompleted,
        this, MHD_OPTION_NOTIFY_CONNECTION, ServerCallbacks::onConnection, this, MHD_OPTION_END);
    if (daemon_ == nullptr)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = bound != nullptr ? bound->port : port;
}

SiteServer::~SiteServer() {
    // Requests that arrive while stopping are answered 503 on the server's
    // threads; those already with workers are answered, resuming their
    // connections, before the daemon stops, which it cannot with any
    // still suspended. The workers outlive the daemon.
    {
        const std::lock_guard lock(stopping_.mutex);
        stopping_.now = true;
    }
    workers_.finishPosted();
    MHD_stop_daemon(daemon_);
}

}  // namespace osmerin::docsite
