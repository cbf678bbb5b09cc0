// Text as numbers are read from it: the forms people type and file names
// hold (full-width, other dashes, odd blanks) folded to the plain ones.
#pragma once

#include <unicode/umachine.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/text/scripts.h"

namespace osmerin::docsite {

// A text in its reading form, and where in the text each byte of the form
// came from, plus one more: the text's end (only when asked for).
struct ReadingForm {
    std::string text;
    std::vector<std::size_t> origins;
};

// Each character in its NFKC form (full-width letters, digits, solidus and
// colon as ASCII), dashes (Unicode's Dash property: U+2010, U+2212, U+FF0D,
// the em dash) as '-', slash-likes without a compatibility form as '/',
// white space and control characters as a blank. Bytes that are no UTF-8
// stay as they are.
ReadingForm readingForm(std::string_view text, bool withOrigins = true);

// The one character `c` reads as in a reading form; `c` itself where its
// form is longer (U+2474 PARENTHESIZED DIGIT ONE) or there is none.
UChar32 readsAs(UChar32 c);

// A character of UTF-8 text and its length in bytes; a byte that is no
// UTF-8 is a character of its own, below zero.
struct Character {
    UChar32 c;
    std::size_t size;
};
Character firstCharacter(std::string_view text);
Character lastCharacter(std::string_view text);

}  // namespace osmerin::docsite
