// What UTF-8 text holds, by ICU's character properties: blanks, control
// characters, Han characters.
#pragma once

#include <unicode/umachine.h>

#include <cstddef>
#include <string>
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

// The text without the Unicode White_Space at its two ends.
inline std::string_view withoutOuterWhiteSpace(std::string_view text) {
    // Most text has none: a visible ASCII character at either end.
    const auto visible = [](char c) { return c > ' ' && c < 0x7F; };
    if (!text.empty() && visible(text.front()) && visible(text.back())) return text;
    const char* from = nullptr;
    const char* to = nullptr;
    forEachWhiteSpaceSeparated(text, [&](std::string_view piece) {
        if (from == nullptr) from = piece.data();
        to = piece.data() + piece.size();
    });
    return from == nullptr ? std::string_view() : std::string_view(from, to - from);
}

// Whether `c` is a Han character (of any script extension ICU gives Han).
bool isHan(UChar32 c);
// How many Han characters the UTF-8 text holds.
std::size_t hanCount(std::string_view text);

// The text with each control character (CR, LF, TAB, ...) as a blank, as
// titles and pages show a name; in place, for a long text, where the form
// feeds that end a PDF's pages may be kept (`keepPageEnds`).
std::string withBlankControls(std::string_view text);
void blankControls(std::string& text, bool keepPageEnds = false);

}  // namespace osmerin
