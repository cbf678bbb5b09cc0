// A real HTTP server on 127.0.0.1, on a free port, for one test. It serves
// one connection at a time and records every request head it reads.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace osmerin::testing {

class LoopbackServer {
  public:
    // Called on the server's thread with the connected socket and the request
    // head; writes whatever it likes. The socket is closed afterwards.
    using Responder = std::function<void(int fd, const std::string& request)>;

    explicit LoopbackServer(Responder responder);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() const;
    bool stopping() const { return stopping_; }

    // A complete response with Content-Length.
    static std::string response(int status, const std::string& body,
                                const std::string& extraHeaders = "");
    // Answers every request with the same bytes.
    static Responder canned(std::string bytes);

  private:
    void serve();

    Responder responder_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Writes all of `bytes`, ignoring a peer that went away.
void sendAll(int fd, const std::string& bytes);

// Keeps the connection open, sending nothing, until the client gives up.
void holdOpen(int fd, const std::string& request);

// Sends a response one byte a second, until the client gives up.
void trickle(int fd, const std::string& request);

// Sends part of a body, then resets the connection.
void resetMidBody(int fd, const std::string& request);

// The request target of a request head: "/path?query".
std::string requestTarget(const std::string& request);

// A free loopback port with nothing listening on it.
int closedPort();

}  // namespace osmerin::testing
