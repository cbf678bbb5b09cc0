// The word index of titles (and later texts) in SQLite's FTS5, with a
// tokenizer of our own: FTS5's trigram tokenizer cannot find two-character
// words, and its unicode61 one keeps a run of Han characters as one word.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace osmerin::docsite {

// The tokenizer's name in FTS5, as a table names it:
// CREATE VIRTUAL TABLE t USING fts5(title, tokenize = 'osmerin_words').
inline constexpr const char* wordTokenizerName = "osmerin_words";

// The function that tells of each row found whether its text begins with
// the query's first word (1) or not (0): SELECT osmerin_leads(t) FROM t ...
inline constexpr const char* leadsFunctionName = "osmerin_leads";

// The rows a query matches, in rowid order, and those of them whose text
// begins with the query's first word.
struct WordMatches {
    std::vector<std::uint64_t> docIDs;
    std::vector<std::uint64_t> leading;
};

// The function that puts every row a query of one phrase matches into the
// WordMatches its argument points to (sqlite3_bind_pointer, of the type
// wordMatchesType), on the first row found, and gives 1; 0 for a query of
// several phrases, whose rows are to be stepped through:
// SELECT osmerin_collect(t, ?2) FROM t WHERE t MATCH ?1 LIMIT 1
inline constexpr const char* collectFunctionName = "osmerin_collect";
inline constexpr const char* wordMatchesType = "osmerin_word_matches";

// Makes the tokenizer and the functions known to the connection; false where
// FTS5 is missing.
bool registerWordIndex(sqlite3* db);

// A passage of a document's text, each word found in it between U+0001 and
// U+0002, and the page it stands on: from 1 in a text whose pages end in
// form feeds (a PDF's), else 0.
struct Passage {
    std::string text;
    std::size_t page = 0;
};

// The passage of `text` around the first place where one of `words` stands
// in it as typed, each such place in it marked; empty where none does (a
// word found only as folded, or in the other script).
Passage typedPassage(std::string_view text, const std::vector<std::string>& words);

}  // namespace osmerin::docsite
