// A folder of a test's own, served as the site's library on a loopback
// port once the test has put its files there and called serve().
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docsite/library/library.h"
#include "site/result_page.h"
#include "site/site_access.h"
#include "tests/support/library_settings.h"
#include "tests/support/running_site.h"
#include "tests/support/temp_folder.h"

namespace osmerin::testing {

class ServedFolder {
  public:
    explicit ServedFolder(const std::string& prefix, const std::string& name = "library")
        : scratch_(prefix), folder_(scratch_.path() / name) {}

    // Indexes the folder, looked at again every 50 ms, and serves it.
    void serve(docsite::ServerLimits limits = {}) {
        library_ = std::make_unique<docsite::Library>(folder_,
                                                      lookedAtEvery(std::chrono::milliseconds(50)));
        site_ = std::make_unique<RunningSite>(*library_, limits);
    }
    // Serves it anew, the same folder with other limits.
    void serveAgain(docsite::ServerLimits limits) {
        site_.reset();
        serve(limits);
    }

    const std::filesystem::path& top() const { return scratch_.path(); }
    const std::filesystem::path& folder() const { return folder_; }
    const docsite::Library& library() const { return *library_; }
    int port() const { return site_->port(); }
    std::string host() const { return site_->host(); }

    // What the window lists for a search.
    std::vector<ResultEntry> search(const std::string& query) const {
        return extractEntries(fetchResultPage(searchAddress(query, host())));
    }
    // Waits, a few seconds at most, for the watcher to see a change.
    bool eventuallyFound(const std::string& query, std::size_t count) const {
        return eventually(*library_, [&] { return search(query).size() == count; });
    }

  private:
    TempFolder scratch_;
    std::filesystem::path folder_;
    // Declared in the order they go: the site before the library it serves.
    std::unique_ptr<docsite::Library> library_;
    std::unique_ptr<RunningSite> site_;
};

}  // namespace osmerin::testing
