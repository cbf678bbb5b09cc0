// What the local document site answers to each request: its home, help and
// search result pages, download pages and files, from the catalogue of
// samples or from the library.
#pragma once

#include <string_view>
#include <vector>

#include "docsite/catalogue.h"
#include "docsite/pages.h"

struct MHD_Connection;

namespace osmerin::docsite {

class Library;
class LibraryIndex;

class Routes {
  public:
    // Both must outlive the routes; with a library, the catalogue is empty.
    Routes(const std::vector<Standard>& catalogue, const Library* library)
        : catalogue_(catalogue), library_(library) {}

    // Queues the answer to one request (its path already unescaped) on
    // `connection`; false when none could be queued.
    bool answer(MHD_Connection* connection, std::string_view method, std::string_view path) const;

  private:
    bool answerGet(MHD_Connection* connection, std::string_view path) const;
    bool searchPage(MHD_Connection* connection, std::string_view query, std::size_t page,
                    const LibraryIndex* index, const SiteFacts& site) const;
    bool standardPage(MHD_Connection* connection, std::string_view id, const LibraryIndex* index,
                      const SiteFacts& site) const;

    const std::vector<Standard>& catalogue_;
    const Library* library_;
};

}  // namespace osmerin::docsite
