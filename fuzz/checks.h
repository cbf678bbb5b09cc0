// What must hold for any input; a broken rule aborts the fuzzer.
#pragma once

#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace osmerin::fuzz {

inline void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

inline bool isUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace osmerin::fuzz
