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
    // Serves the samples, which must outlive the site.
    explicit RunningSite(const std::vector<docsite::ListedDocument>& catalogue,
                         docsite::ServerLimits limits = {})
        : catalogue_(catalogue), server_(catalogue_, "127.0.0.1", 0, limits) {}
    // Serves a library, which must outlive the site.
    explicit RunningSite(const docsite::DocumentSource& library, docsite::ServerLimits limits = {})
        : catalogue_(none_), server_(library, "127.0.0.1", 0, limits) {}

    int port() const { return server_.port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

  private:
    const std::vector<docsite::ListedDocument> none_;
    const docsite::Catalogue catalogue_;
    docsite::SiteServer server_;
};

}  // namespace osmerin::testing
