// The local document site's routes.
#pragma once

#include <vector>

#include "docsite/catalogue.h"

namespace httplib {
class Server;
}

namespace osmerin::docsite {

class Library;

// Serves search result pages, download pages and files from `catalogue` and,
// when there is one, `library`; both must outlive the server.
void addRoutes(httplib::Server& server, const std::vector<Standard>& catalogue,
               const Library* library = nullptr);

}  // namespace osmerin::docsite
