// The local document site's routes.
#pragma once

#include <vector>

#include "docsite/catalogue.h"

namespace httplib {
class Server;
}

namespace osmerin::docsite {

// Serves search result pages, download pages and files from `catalogue`,
// which must outlive the server.
void addRoutes(httplib::Server& server, const std::vector<Standard>& catalogue);

}  // namespace osmerin::docsite
