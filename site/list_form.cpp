/*
 * Writes strings as one bracketed list of quoted items, such as ['a', 'b'], with unprintable
 * characters as escapes. listForm joins the items; appendQuoted walks each once, copies unchanged
 * stretches whole and breaks off only at a character that needs an escape. An empty list gives [].
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>

#include "site/result_page.h"

namespace osmerin {
namespace {

bool isPrintable(UChar32 c) {
    if (c >= 0x4E00 && c <= 0x9FFF)
        return true;  // CJK ideographs, all assigned: the bulk of titles
    // The ASCII space never gets here, as appendQuoted passes it first. Other blanks do: U+00A0 is
    // a space separator and goes out as \xa0.
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

void appendHexEscape(UChar32 c, std::string& out) {
    // The longest form, \U with eight digits, takes 11 bytes with its terminator.
    char buffer[12];
    if (c <= 0xFF)
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
    else if (c <= 0xFFFF)
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
    else
        std::snprintf(buffer, sizeof buffer, "\\U%08x", static_cast<unsigned>(c));
    out += buffer;
}

void appendQuoted(std::string_view text, std::string& out) {
    const bool hasSingle = text.find('\'') != std::string_view::npos;
    const bool hasDouble = text.find('"') != std::string_view::npos;
    // Text with a single quote and no double one goes in double quotes. With both kinds, single
    // quotes enclose it and the inner single ones are escaped.
    const char quote = hasSingle && !hasDouble ? '"' : '\'';
    out += quote;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t run = 0;  // start of the characters still to copy as they are
    int32_t i = 0;
    while (i < length) {
        const int32_t at = i;
        UChar32 c = s[i];
        if (c < 0x80) {
            ++i;
            if (c >= 0x20 && c != 0x7F && c != '\\' && c != quote) continue;
        } else {
            // Moves i past what it read and makes c negative if that was ill-formed, so the sign
            // is tested before isPrintable sees it.
            U8_NEXT(s, i, length, c);
            if (c >= 0 && isPrintable(c)) continue;
        }
        // Copies the stretch before this character. i is already past it, so the next stretch
        // starts there: in "a\tb" the tab has at = 1 and run becomes 2.
        out.append(text, run, at - run);
        run = i;
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                // The quote is chosen at run time, so it cannot be a case label.
                if (c == quote) {
                    out += '\\';
                    out += quote;
                } else if (c < 0) {
                    out += "\xEF\xBF\xBD";  // a byte that is not UTF-8 shows as U+FFFD
                } else {
                    appendHexEscape(c, out);
                }
        }
    }
    out.append(text, run, length - run);
    out += quote;
}

}  // namespace

std::string listForm(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        appendQuoted(texts[i], out);
    }
    out += ']';
    return out;
}

}  // namespace osmerin
