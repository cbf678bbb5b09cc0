/*
 * Turns bytes of uncertain encoding into UTF-8 with ICU: what passes isUtf8Text is kept, the rest
 * goes through the GB18030 converter.
 */
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "docsite/text/encodings.h"

namespace osmerin {

bool isUtf8Text(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Negative for any ill-formed sequence, also one cut off at the end. Empty text passes.
        if (c < 0) return false;
    }
    return true;
}

std::string utf8OrGb18030Text(std::string_view bytes) {
    // UTF-8 is tried first, since GB18030 would read many of its bytes as other characters.
    if (isUtf8Text(bytes)) return std::string(bytes);
    return gb18030Text(bytes);
}

std::string gb18030Text(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("GB18030", &status);
    if (U_FAILURE(status)) return std::string(bytes);
    // What GB18030 cannot read either becomes U+FFFD, the converter's own
    // substitute.
    const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter,
                                  status);
    ucnv_close(converter);
    std::string out;
    // A failed conversion gives an empty string, but a converter that could not be opened gives
    // the bytes unchanged.
    if (U_SUCCESS(status)) text.toUTF8String(out);
    return out;
}

}  // namespace osmerin
