// What a person typed into the search, read once: the number it may write
// and its words as the word indexes are asked for them. Everything a search
// and its page need of the query is here, so that none reads it again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/names/standard_number.h"

namespace osmerin::docsite {

struct Query {
    std::string typed;
    QueryKeys keys;  // as numbers are compared, with its kin
    // Between its blanks and its punctuation (any Unicode white space or
    // punctuation: 《》“”、，（）— as well as ASCII's), as typed.
    std::vector<std::string> words;
    // The words as an FTS5 query: each must occur (in the order its
    // characters are typed), a lone Han character anywhere in a word; the
    // first word is the first phrase. Nothing typed is read as query syntax.
    // Empty when it holds no word.
    std::string match;
    // The same asked by pairs alone, for marking what was found.
    std::string marking;

    // The part of a number it found to mark: none where its key matches
    // nothing of it, or an empty part.
    std::optional<Match> markIn(std::string_view number) const;
};

Query readQuery(std::string_view typed);

// Where `words` stand in `text` as typed, in order and apart: at each place
// the longest that starts there.
std::vector<Match> placesOf(std::string_view text, const std::vector<std::string>& words);

}  // namespace osmerin::docsite
