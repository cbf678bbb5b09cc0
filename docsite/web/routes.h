// What the local document site answers to each request: its home, help and
// search result pages, download pages and files, from the catalogue of
// samples or from the library, which answer alike (Documents).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/library/catalogue.h"
#include "docsite/web/pages.h"
#include "docsite/web/reply.h"

namespace osmerin::docsite {

class Library;

// A GET or HEAD as the routes read it, taken from the connection.
struct Request {
    std::string path;                // unescaped
    std::optional<std::string> q;    // the form's query
    std::optional<std::string> key;  // a download page's docID
};

class Routes {
  public:
    // Both must outlive the routes; with a library, the catalogue is empty.
    Routes(const std::vector<ListedDocument>& catalogue, const Library* library)
        : samples_(catalogue), library_(library) {}

    // Whether the answer may wait for the folder's first reading or work
    // through its index for long: such answers are made away from the
    // server's threads.
    bool needsIndex(std::string_view path) const;
    Reply reply(const Request& request) const;

  private:
    // The documents now, waiting up to `patience` for a first reading;
    // none while it goes on.
    std::shared_ptr<const Documents> documents(std::chrono::milliseconds patience) const;
    Reply fromDocuments(const Request& request) const;
    Reply searchPage(std::string_view query, std::size_t page, const Documents& documents,
                     const SiteFacts& site) const;
    Reply documentPage(std::string_view docID, const Documents& documents,
                       const SiteFacts& site) const;
    SiteFacts facts(const Documents* documents) const;

    const Catalogue samples_;
    const Library* library_;
};

}  // namespace osmerin::docsite
