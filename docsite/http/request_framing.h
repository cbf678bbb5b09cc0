// Checks of a request's framing that libmicrohttpd 0.9.75 leaves to its
// user: anything a proxy in front and this server might read differently,
// so that nothing smuggled behind a request is ever run.
#pragma once

#include <string_view>

struct MHD_Connection;

namespace osmerin::docsite {

// The request line as it came: `target` as the early URI callback saw it,
// before any decoding.
struct RequestLine {
    std::string_view method;
    std::string_view target;
    std::string_view version;
};

// Whether the request's head is framed as a GET or HEAD without a body
// must be: every field name a token (no blank, no CR, no folded line glued
// to it); one valid Content-Length at most, and no Transfer-Encoding; no
// body at all; one Host, which HTTP/1.1 requires; no NUL, written or
// percent-encoded, in the target, and none in the head.
//
// libmicrohttpd cuts the target and each field at a NUL and never shows
// what followed; it tells the head's size in bytes, though. A head is
// taken as "Name: value" lines ended by CRLF, with at most one blank or
// tab before each value: any byte more was hidden behind a NUL (or in
// whitespace no common client sends), and the request is refused.
bool wellFramed(MHD_Connection* connection, const RequestLine& line);

}  // namespace osmerin::docsite
