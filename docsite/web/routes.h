// What the local document site answers to each request: its home, help and
// search result pages, download pages and files, from the catalogue of
// samples or from the library.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/library/catalogue.h"
#include "docsite/web/pages.h"
#include "docsite/web/reply.h"

namespace osmerin::docsite {

class Library;
class LibraryIndex;

// A GET or HEAD as the routes read it, taken from the connection.
struct Request {
    std::string path;                // unescaped
    std::optional<std::string> q;    // the form's query
    std::optional<std::string> key;  // a download page's key
};

class Routes {
  public:
    // Both must outlive the routes; with a library, the catalogue is empty.
    Routes(const std::vector<ListedDocument>& catalogue, const Library* library)
        : catalogue_(catalogue), library_(library) {}

    // Whether the answer needs the folder's index, and so may wait for its
    // first reading or work through it for long: such answers are made
    // away from the server's threads.
    bool needsIndex(std::string_view path) const;
    Reply reply(const Request& request) const;

  private:
    Reply replyFromIndex(const Request& request) const;
    Reply searchPage(std::string_view query, std::size_t page, const LibraryIndex* index,
                     const SiteFacts& site) const;
    Reply documentPage(std::string_view docID, const LibraryIndex* index,
                       const SiteFacts& site) const;
    SiteFacts facts(const LibraryIndex* index) const;

    const std::vector<ListedDocument>& catalogue_;
    const Library* library_;
};

}  // namespace osmerin::docsite
