// The local document site's HTTP server: event-driven (epoll, a few
// threads), so that slow, idle or downloading clients never hold up a
// search; answers that need the folder's index are made on workers of
// their own, so that nothing waits on the server's threads; bounded in
// connections, per client and in all, in memory per connection, and in the
// time a request head may take.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "docsite/http/connection_watch.h"
#include "docsite/library/documents.h"
#include "docsite/library/worker_pool.h"
#include "docsite/web/routes.h"

struct MHD_Daemon;

namespace osmerin::docsite {

struct ServerLimits {
    unsigned connections = 0;  // in all; 0: as the open-file limit allows
    unsigned perClient = 0;    // from one address; 0: a share of all
    std::chrono::milliseconds headDeadline = std::chrono::seconds(30);
};

class SiteServer {
  public:
    // Listens on `host`:`port` (0: a free port) at once and serves until it
    // is destroyed; throws std::runtime_error when it cannot listen.
    // `source` must outlive it. Downloads are left to a proxy in front where
    // `accelRedirect` is given (Routes).
    SiteServer(const DocumentSource& source, const std::string& host, int port,
               ServerLimits limits = {}, std::string accelRedirect = {});
    ~SiteServer();
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    int port() const { return port_; }

  private:
    Routes routes_;
    ConnectionWatch connections_;
    WorkerPool workers_;
    struct {
        std::mutex mutex;
        bool now = false;
    } stopping_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;

    friend struct ServerCallbacks;
};

// How many open files this process may have, raised to what the system
// allows: every connection and every download holds one.
void raiseOpenFileLimit();

}  // namespace osmerin::docsite
