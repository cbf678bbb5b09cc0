/*
 * Converts UTF-8 text to GB2312 for pages, writing what the converter refuses as an HTML character
 * reference or '?'. encodeGB2312 walks the text in alternating runs, copying ASCII as it stands
 * and giving the rest to iconv. Where iconv stops, characterReference writes the replacement and
 * conversion goes on after it.
 */
#include "docsite/gb2312_encode.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace osmerin::docsite {
namespace {

// Length by lead byte alone. A stray continuation byte (0x80 to 0xBF) counts as 1, which
// characterReference then answers with '?'.
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// A character GB2312 lacks, as HTML writes any character; '?' for bytes
// that are no character at all.
std::string characterReference(std::string_view utf8) {
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() < 2 || utf8.size() != utf8Length(lead)) return "?";
    // The mask keeps the lead byte's payload bits: 0x0F for three bytes. For "€" (E2 82 AC) code
    // goes 0x2, 0x82, 0x20AC, giving "&#x20AC;".
    char32_t code = lead & (0x7F >> utf8.size());
    for (const char c : utf8.substr(1)) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) return "?";
        code = (code << 6) | (static_cast<unsigned char>(c) & 0x3F);
    }
    char reference[16];
    std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(code));
    return reference;
}

}  // namespace

std::string encodeGB2312(std::string_view text) {
    // ASCII is the same in both: only the runs of other characters go
    // through the converter, and a page is mostly markup.
    const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    std::string out;
    out.reserve(text.size());
    // iconv_open's failure value also stands for "not opened yet", so text that is pure ASCII
    // never opens a converter.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && isAscii(text[end])) ++end;
        out.append(text, at, end - at);
        at = end;
        while (end < text.size() && !isAscii(text[end])) ++end;
        if (end == at) continue;
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            cd = iconv_open("GB2312", "UTF-8");
            if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GB2312 encoder");
        }
        char* in = const_cast<char*>(text.data() + at);
        std::size_t inLeft = end - at;
        char buffer[4096];
        while (inLeft > 0) {
            char* o = buffer;
            std::size_t oLeft = sizeof buffer;
            const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
            // Added before the error is looked at, so that characters converted ahead of a refused
            // one keep their place in front of its replacement.
            out.append(buffer, o);
            // E2BIG just means the buffer is full: the loop goes round with an empty one, and
            // iconv has already moved in and inLeft on.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // Held to inLeft, since a character cut off at the end of the run would otherwise
                // make inLeft wrap round.
                const std::size_t skip =
                    std::min(utf8Length(static_cast<unsigned char>(*in)), inLeft);
                out += characterReference(std::string_view(in, skip));
                in += skip;
                inLeft -= skip;
            }
        }
        at = end;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return out;
}

}  // namespace osmerin::docsite
