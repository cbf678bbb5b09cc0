#include "site/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace osmerin {

std::vector<std::string_view> splitAtWhiteSpace(std::string_view text) {
    std::vector<std::string_view> pieces;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    int32_t start = -1;
    while (i < length) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        const bool blank = c >= 0 && u_isUWhiteSpace(c);
        if (blank && start >= 0) {
            pieces.push_back(text.substr(start, at - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = at;
        }
    }
    if (start >= 0) pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace osmerin
