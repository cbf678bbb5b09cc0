// The local document site's HTTP server: event-driven (epoll, a few
// threads), so that slow, idle or downloading clients never hold up a
// search; bounded in connections, memory per connection and idle time.
#pragma once

#include <string>
#include <vector>

#include "docsite/catalogue.h"
#include "docsite/routes.h"

struct MHD_Daemon;

namespace osmerin::docsite {

class SiteServer {
  public:
    // Listens on `host`:`port` (0: a free port) at once and serves until it
    // is destroyed; throws std::runtime_error when it cannot listen. The
    // catalogue and the library must outlive it.
    SiteServer(const std::vector<Standard>& catalogue, const Library* library,
               const std::string& host, int port);
    ~SiteServer();
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    int port() const { return port_; }

  private:
    Routes routes_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
};

// How many open files this process may have, raised to what the system
// allows: every connection and every download holds one.
void raiseOpenFileLimit();

}  // namespace osmerin::docsite
