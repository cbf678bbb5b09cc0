/*
 * Judges a request's head in two steps. One pass over its header fields gathers counts, flags and
 * sizes in HeadFields, where a flag once set stays set, so a later good field cannot make up for a
 * bad one. Then wellFramed refuses by those findings, and last compares the head's size in bytes
 * with what the parts add up to.
 */
#include "docsite/http/request_framing.h"

#include <microhttpd.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace osmerin::docsite {
namespace {

constexpr std::size_t lineEnd = 2;  // CRLF

struct HeadFields {
    int hosts = 0;
    int lengths = 0;
    bool badName = false;
    bool badLength = false;
    std::uint64_t bodyBytes = 0;
    bool transferEncoding = false;
    std::size_t fields = 0;
    std::size_t bytes = 0;  // as "Name:value" lines, without blanks
};

// RFC 9110's tchar.
bool isToken(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    });
}

MHD_Result look(void* fields, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                size_t valueSize) {
    auto& f = *static_cast<HeadFields*>(fields);
    if (key == nullptr) return MHD_YES;
    const std::string_view name(key, keySize);
    const std::string_view content(value ? value : "", value ? valueSize : 0);
    ++f.fields;
    // The 1 is the colon; a blank after it is allowed for in nothingHidden.
    f.bytes += name.size() + 1 + content.size() + lineEnd;
    f.badName = f.badName || !isToken(name);
    if (strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0) ++f.hosts;
    if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) f.transferEncoding = true;
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
        ++f.lengths;
        const bool valid =
            !content.empty() && std::all_of(content.begin(), content.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
        f.badLength = f.badLength || !valid;
        const auto [end, error] =
            std::from_chars(content.data(), content.data() + content.size(), f.bodyBytes);
        // On overflow from_chars leaves its target as it was, which would pass for a body of 0
        // bytes.
        if (valid && error == std::errc::result_out_of_range) f.bodyBytes = UINT64_MAX;
    }
    // Anything but MHD_YES would end the pass before the remaining fields are seen.
    return MHD_YES;
}

// Whether the head's size is what its parts make, give or take a blank
// before each value.
bool nothingHidden(MHD_Connection* connection, const RequestLine& line, const HeadFields& f) {
    const MHD_ConnectionInfo* size =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (size == nullptr) return false;
    // "GET /a HTTP/1.1" with "Host: x" makes 17 + 8 + 2 = 27 bytes. The head as sent has 28, and
    // the one byte over is within the allowance for one field.
    const std::size_t parts = line.method.size() + 1 + line.target.size() + 1 +
                              line.version.size() + lineEnd + f.bytes + lineEnd;
    // The first comparison keeps the unsigned subtraction from wrapping around.
    return size->header_size >= parts && size->header_size - parts <= f.fields;
}

}  // namespace

bool wellFramed(MHD_Connection* connection, const RequestLine& line, std::uint64_t& bodyBytes) {
    if (line.target.find("%00") != std::string_view::npos) return false;
    HeadFields f;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, look, &f);
    if (f.badName || f.badLength || f.lengths > 1 || f.transferEncoding || f.hosts > 1)
        return false;
    // The refusals above leave `bodyBytes` untouched, so its value counts only when the result is
    // true.
    bodyBytes = f.bodyBytes;
    if (!nothingHidden(connection, line, f)) return false;
    // Versions other than HTTP/1.1 may come without a Host.
    return f.hosts == 1 || line.version != MHD_HTTP_VERSION_1_1;
}

}  // namespace osmerin::docsite
