// Small UTF-8 helpers over ICU's character properties.
#pragma once

#include <cstddef>
#include <string_view>

namespace osmerin {

// Bytes taken by the Unicode White_Space character at text[at], or 0.
std::size_t whiteSpaceAt(std::string_view text, std::size_t at);

// Calls piece(std::string_view) for each run between Unicode White_Space.
template <typename Piece>
void forEachWhiteSpaceSeparated(std::string_view text, Piece piece) {
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = whiteSpaceAt(text, at);
        if (blank == 0) {
            ++at;
            continue;
        }
        if (at > start) piece(text.substr(start, at - start));
        at += blank;
        start = at;
    }
    if (at > start) piece(text.substr(start, at - start));
}

}  // namespace osmerin
