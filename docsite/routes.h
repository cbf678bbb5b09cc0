// What the local document site answers to each request: search result
// pages, download pages and files, from the catalogue and, when there is
// one, the library.
#pragma once

#include <string_view>
#include <vector>

#include "docsite/catalogue.h"

struct MHD_Connection;

namespace osmerin::docsite {

class Library;

class Routes {
  public:
    // Both must outlive the routes.
    Routes(const std::vector<Standard>& catalogue, const Library* library)
        : catalogue_(catalogue), library_(library) {}

    // Queues the answer to one request (its path already unescaped) on
    // `connection`; false when none could be queued.
    bool answer(MHD_Connection* connection, std::string_view method, std::string_view path) const;

  private:
    bool answerGet(MHD_Connection* connection, std::string_view path) const;
    bool standardPage(MHD_Connection* connection, std::string_view id) const;

    const std::vector<Standard>& catalogue_;
    const Library* library_;
};

}  // namespace osmerin::docsite
