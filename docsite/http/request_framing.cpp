#include "docsite/http/request_framing.h"

#include <microhttpd.h>
#include <strings.h>

#include <algorithm>

namespace osmerin::docsite {
namespace {

struct HeadFields {
    int hosts = 0;
    int lengths = 0;
    bool badLength = false;
    bool body = false;
    bool transferEncoding = false;
};

MHD_Result look(void* fields, MHD_ValueKind, const char* key, size_t, const char* value,
                size_t valueSize) {
    auto& f = *static_cast<HeadFields*>(fields);
    if (key == nullptr) return MHD_YES;
    if (strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0) ++f.hosts;
    if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) f.transferEncoding = true;
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
        ++f.lengths;
        const std::string_view digits(value ? value : "", value ? valueSize : 0);
        const bool valid = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        f.badLength = f.badLength || !valid;
        f.body = f.body || digits.find_first_not_of('0') != std::string_view::npos;
    }
    return MHD_YES;
}

}  // namespace

bool wellFramed(MHD_Connection* connection, std::string_view version) {
    HeadFields f;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, look, &f);
    if (f.badLength || f.lengths > 1 || f.body || f.transferEncoding || f.hosts > 1) return false;
    return f.hosts == 1 || version != MHD_HTTP_VERSION_1_1;
}

}  // namespace osmerin::docsite
