// The local document site served on a free loopback port, for as long as
// the object lives.
#pragma once

#include <string>
#include <vector>

#include "docsite/library/catalogue.h"
#include "docsite/web/site_server.h"

namespace osmerin::testing {

class RunningSite {
  public:
    // Both must outlive the site.
    explicit RunningSite(const std::vector<docsite::ListedDocument>& catalogue,
                         const docsite::Library* library = nullptr,
                         docsite::ServerLimits limits = {})
        : server_(catalogue, library, "127.0.0.1", 0, limits) {}

    int port() const { return server_.port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

  private:
    docsite::SiteServer server_;
};

}  // namespace osmerin::testing
