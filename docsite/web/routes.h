// What the local document site answers to each request: its home, help and
// search result pages, download pages and files, from the documents of one
// source (the catalogue of samples, or the library), which answer alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "docsite/library/documents.h"
#include "docsite/web/reply.h"

namespace osmerin::docsite {

// A request as the routes read it, taken from the connection.
struct Request {
    std::string path;                 // unescaped
    std::optional<std::string> q;     // the search form's query
    std::optional<std::string> key;   // a download page's docID
    std::optional<std::string> page;  // the page of its text a result found
    std::optional<std::string> body;  // a POSTed form's, none for GET and HEAD
};

class Routes {
  public:
    // `source` must outlive the routes. Downloads are left to the proxy in
    // front where `accelRedirect` is given: the path of its internal
    // location, ending in '/', that a file's path in the folder follows.
    explicit Routes(const DocumentSource& source, std::string accelRedirect = {})
        : source_(source), accelRedirect_(std::move(accelRedirect)) {}

    // Whether the answer may wait for the folder's first reading or work
    // through its index for long: such answers are made away from the
    // server's threads.
    bool needsIndex(std::string_view path) const;
    // Whether a form may be POSTed to the path (all others take GET and
    // HEAD alone).
    bool takesPost(std::string_view path) const;
    Reply reply(const Request& request) const;

  private:
    const DocumentSource& source_;
    const std::string accelRedirect_;
};

}  // namespace osmerin::docsite
