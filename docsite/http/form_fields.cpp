/*
 * Finds one field by walking the body, with no table of the others. The text is cut at '&' and
 * then at the first '=' before anything is decoded, so an encoded %26 or %3D stays part of its
 * name or value.
 */
#include "docsite/http/form_fields.h"

#include <strings.h>

#include <algorithm>

#include "docsite/http/http_field.h"

namespace osmerin::docsite {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A %XX that is not one stays as it was written.
std::string decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // "%E4" becomes 14 * 16 + 4 = 228, a single byte. What is written here is not decoded
            // again: "%2541" gives "%41".
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

bool isUrlEncodedForm(std::string_view contentType) {
    constexpr std::string_view form = "application/x-www-form-urlencoded";
    const std::string_view type = withoutBlanks(contentType.substr(0, contentType.find(';')));
    // Sizes first: strncasecmp would otherwise read past the end of a shorter type.
    return type.size() == form.size() && strncasecmp(type.data(), form.data(), form.size()) == 0;
}

std::optional<std::string> formField(std::string_view body, std::string_view name) {
    while (!body.empty()) {
        const std::size_t end = std::min(body.find('&'), body.size());
        const std::string_view field = body.substr(0, end);
        // After the last field `end + 1` lies past the body, and removing more than is left is
        // undefined.
        body.remove_prefix(std::min(body.size(), end + 1));
        const std::size_t equals = std::min(field.find('='), field.size());
        if (decoded(field.substr(0, equals)) != name) continue;
        // A field without '=' has an empty value.
        return decoded(field.substr(std::min(field.size(), equals + 1)));
    }
    return std::nullopt;
}

}  // namespace osmerin::docsite
