#include "site/wire_address.h"

#include <cctype>

namespace osmerin {
namespace {

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool staysAsTyped(char c, bool inQuery) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '/':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
            return true;
        case '?':
            return inQuery;
        default:
            return false;
    }
}

}  // namespace

std::string wireAddress(std::string_view address) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size() + address.size() / 2);
    bool inQuery = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        if (c == '#') break;  // the fragment is never sent
        if (c == '?' && !inQuery) {
            inQuery = true;
            out += c;
        } else if (c == '%') {
            const bool encoded =
                i + 2 < address.size() && isHex(address[i + 1]) && isHex(address[i + 2]);
            out += encoded ? "%" : "%25";
        } else if (staysAsTyped(c, inQuery)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xF];
        }
    }
    // Dot segments ("/../") are left in; libcurl removes them as RFC 3986 says,
    // so typed text can never climb above the host.
    return out;
}

}  // namespace osmerin
