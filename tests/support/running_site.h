// The local document site's routes served on a free loopback port, on a
// thread of the test's own, for as long as the object lives.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "docsite/catalogue.h"

namespace osmerin::docsite {
class Library;
}

namespace osmerin::testing {

class RunningSite {
  public:
    // Both must outlive the site.
    explicit RunningSite(const std::vector<docsite::Standard>& catalogue,
                         const docsite::Library* library = nullptr);
    ~RunningSite();
    RunningSite(const RunningSite&) = delete;
    RunningSite& operator=(const RunningSite&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace osmerin::testing
