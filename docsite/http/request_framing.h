// Checks of a request's framing that libmicrohttpd 0.9.75 leaves to its
// user: anything a proxy in front and this server might read differently,
// so that nothing smuggled behind a request is ever run.
#pragma once

#include <string_view>

struct MHD_Connection;

namespace osmerin::docsite {

// Whether the request's head is framed as a GET or HEAD without a body
// must be: one valid Content-Length at most, and no Transfer-Encoding; no
// body at all; one Host, which HTTP/1.1 requires. (libmicrohttpd cuts a
// request target or a header's value at a NUL and never shows what
// followed it, so a NUL cannot be seen here; nor is it ever read.)
bool wellFramed(MHD_Connection* connection, std::string_view version);

}  // namespace osmerin::docsite
