// The ASCII classes numbers are written in, whatever the locale says.
#pragma once

#include <cstddef>
#include <string_view>

namespace osmerin::docsite {

inline bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// How many characters from `at` on are `in` the class.
inline std::size_t run(std::string_view text, std::size_t at, bool (*in)(char)) {
    std::size_t end = at;
    while (end < text.size() && in(text[end])) ++end;
    return end - at;
}

}  // namespace osmerin::docsite
