/*
 * Classifies and cleans UTF-8 text character by character with ICU's properties. Ill-formed bytes
 * decode to a negative value, which counts as neither blank, Han nor control, so they pass through
 * unchanged.
 */
#include "docsite/text/scripts.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace osmerin {

// `at` must be less than the text's size. The result is a length in bytes: 1 for a space, 3 for
// the ideographic space U+3000.
std::size_t whiteSpaceAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return (lead == ' ' || (lead >= '\t' && lead <= '\r')) ? 1 : 0;
    // Only a character that starts here counts; a stray byte is no blank.
    if (!U8_IS_LEAD(lead)) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto i = static_cast<int32_t>(at);
    UChar32 c;
    U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
    return c >= 0 && u_isUWhiteSpace(c) ? static_cast<std::size_t>(i) - at : 0;
}

bool isHan(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return c >= 0 && uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

std::size_t hanCount(std::string_view text) {
    std::size_t han = 0;
    for (std::size_t at = 0; at < text.size();) {
        UChar32 c;
        U8_NEXT(text.data(), at, text.size(), c);
        if (isHan(c)) ++han;
    }
    return han;
}

void blankControls(std::string& text, bool keepPageEnds) {
    // A blank is never longer than the character it stands for: written
    // behind where it is read.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::size_t written = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // u_iscntrl also takes in format characters and the line and paragraph separators, so
        // U+2028 with its three bytes becomes one blank.
        if (c >= 0 && u_iscntrl(c) && !(keepPageEnds && c == '\f')) {
            text[written++] = ' ';
            continue;
        }
        const auto size = static_cast<std::size_t>(i - start);
        // Nothing moves until a longer character has shrunk. In "a", U+2028, "b", the "b" goes
        // from byte 4 to byte 2, and the text ends 3 bytes long.
        if (written != static_cast<std::size_t>(start))
            std::copy_n(text.begin() + start, size,
                        text.begin() + static_cast<std::ptrdiff_t>(written));
        written += size;
    }
    text.resize(written);
}

std::string withBlankControls(std::string_view text) {
    std::string out(text);
    // Form feeds become blanks here too, as keepPageEnds is false by default.
    blankControls(out);
    return out;
}

}  // namespace osmerin
