/*
 * Runs a small TCP server on a thread of its own and supplies ready-made responders, some of which
 * misbehave on purpose. The constructor listens before it starts the thread, so the port is known
 * and clients can connect as soon as it returns. For each connection, serve reads the head,
 * records it under the mutex, lets the responder write, then closes the socket.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace osmerin::testing {
namespace {

int listenOnLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free one; getsockname below reads back which it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

// Whatever arrives in the same recv as the blank line stays in the result, so body bytes may
// follow the head. Five silent seconds or a hang-up return what came so far.
std::string readHead(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && readable(fd, 5000)) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

}  // namespace

LoopbackServer::LoopbackServer(Responder responder) : responder_(std::move(responder)) {
    listenFd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

// The loop must have ended before the descriptor it polls is closed. Joining also waits for a
// responder still at work, so a slow one delays the end of the test.
LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    thread_.join();
    close(listenFd_);
}

void LoopbackServer::serve() {
    while (!stopping_) {
        // The short wait lets an idle loop notice stopping_ within about 20 ms.
        if (!readable(listenFd_, 20)) continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const std::string head = readHead(fd);
        {
            // Recorded before the responder runs, so a client that has its answer finds its
            // request in requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(head);
        }
        responder_(fd, head);
        close(fd);
    }
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string LoopbackServer::response(int status, const std::string& body,
                                     const std::string& extraHeaders) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           extraHeaders + "\r\n" + body;
}

LoopbackServer::Responder LoopbackServer::canned(std::string bytes) {
    return [bytes = std::move(bytes)](int fd, const std::string&) { sendAll(fd, bytes); };
}

void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return, where SIGPIPE would by default
        // end the test process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void holdOpen(int fd, const std::string&) {
    char byte;
    // Bounded, so a client that never gives up cannot hang the test run.
    for (int waited = 0; waited < 30'000; waited += 50) {
        // A byte from the client is dropped and the wait goes on; end of stream or an error ends
        // it.
        if (readable(fd, 50) && recv(fd, &byte, 1, 0) <= 0) return;
    }
}

void trickle(int fd, const std::string&) {
    const std::string response = LoopbackServer::response(200, std::string(1000, 'x'));
    // Thirty bytes take about 30 s and stop right after the name Content-Length, so the head is
    // never completed.
    for (std::size_t i = 0; i < response.size() && i < 30; ++i) {
        if (send(fd, &response[i], 1, MSG_NOSIGNAL) != 1) return;
        // A second between bytes, unless the client hangs up first.
        char byte;
        if (readable(fd, 1000) && recv(fd, &byte, 1, 0) <= 0) return;
    }
}

void resetMidBody(int fd, const std::string&) {
    sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'));
    const linger abort{1, 0};  // the close that follows sends a reset
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

// In "GET /a?b HTTP/1.1" the spaces at 3 and 8 give "/a?b"; fewer than two spaces give an empty
// string.
std::string requestTarget(const std::string& request) {
    const auto start = request.find(' ');
    const auto end = request.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) return {};
    return request.substr(start + 1, end - start - 1);
}

int closedPort() {
    int port = 0;
    close(listenOnLoopback(port));
    return port;
}

}  // namespace osmerin::testing
