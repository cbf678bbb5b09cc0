#include "docsite/web/gb2312_encode.h"

#include <unicode/utf8.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "docsite/names/iconv_text.h"

namespace osmerin::docsite {
namespace {

// The character at the start of `utf8` as HTML writes any character, for
// one GB2312 lacks; '?' for bytes that are no character at all. `used`
// gets how many bytes it took.
std::string characterReference(std::string_view utf8, std::size_t& used) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, static_cast<int32_t>(utf8.size()), c);
    used = static_cast<std::size_t>(i);
    if (c < 0) return "?";
    char reference[16];
    std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
    return reference;
}

}  // namespace

std::string encodeGB2312(std::string_view text) {
    // ASCII is the same in both: only the runs of other characters go
    // through the converter, and a page is mostly markup.
    const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    std::string out;
    out.reserve(text.size());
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
        convertAll(cd, text.substr(at, end - at), out, [](std::string_view rest, std::string& o) {
            std::size_t used = 0;
            o += characterReference(rest, used);
            return used;
        });
        at = end;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return out;
}

}  // namespace osmerin::docsite
