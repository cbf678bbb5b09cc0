// Checks of a request's framing that libmicrohttpd 0.9.75 leaves to its
// user: anything a proxy in front and this server might read differently,
// so that nothing smuggled behind a request is ever run.
#pragma once

#include <cstdint>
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

// Whether the request's head is framed as this server reads requests:
// every field name a token (no blank, no CR, no folded line glued to it);
// one valid Content-Length at most, and no Transfer-Encoding (a body is
// framed by its length alone); one Host, which HTTP/1.1 requires; no NUL,
// written or percent-encoded, in the target, and none in the head. Sets
// `bodyBytes` to the length the head gives its body (0 for none; the
// largest value for one too long to count).
//
// libmicrohttpd cuts the target and each field at a NUL and never shows
// what followed; it tells the head's size in bytes, though. A head is
// taken as "Name: value" lines ended by CRLF, with at most one blank or
// tab before each value: any byte more was hidden behind a NUL (or in
// whitespace no common client sends), and the request is refused.
bool wellFramed(MHD_Connection* connection, const RequestLine& line, std::uint64_t& bodyBytes);

}  // namespace osmerin::docsite
