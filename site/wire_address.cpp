#include "site/wire_address.h"

namespace osmerin {
namespace {

// ASCII ranges spelled out: <cctype> follows the process's locale, and in a
// Latin-1 locale the lead bytes of Chinese characters count as letters.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool staysAsTyped(char c, bool inQuery) {
    if (isLetter(c) || isDigit(c)) return true;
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

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendEncoded(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

}  // namespace

std::string wireAddress(std::string_view address) {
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
            appendEncoded(out, c);
        }
    }
    // Dot segments ("/../") are left in; libcurl removes them as RFC 3986 says,
    // so typed text can never climb above the host.
    return out;
}

}  // namespace osmerin
