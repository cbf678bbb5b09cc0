// An answer as the routes make it, queued by the server on its own thread:
// a page, a short body, or a library document's file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docsite/library/documents.h"

struct MHD_Connection;

namespace osmerin::docsite {
class ConnectionWatch;
}

namespace osmerin::docsite {

struct Reply {
    unsigned status = 200;
    std::string body;
    std::string type;  // Content-Type, none for an empty body
    std::vector<std::pair<std::string, std::string>> headers;
    // A file instead of the body, answered as the request's Range and
    // conditional headers ask.
    std::optional<OpenDocument> download;
    bool inBrowser = false;  // the file shown in the browser, not saved
    // Where a proxy in front sends the download from (X-Accel-Redirect),
    // the file itself not sent; empty where the site sends it.
    std::string sentFrom = {};
};

// A page of the site, encoded for the wire.
Reply pageReply(std::string_view html, unsigned status = 200);

// Queues `reply` on `connection`, a download watched by `watch`; false
// when it could not be.
bool queueReply(MHD_Connection* connection, Reply reply, ConnectionWatch& watch);

}  // namespace osmerin::docsite
