#include "site/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace osmerin {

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

}  // namespace osmerin
