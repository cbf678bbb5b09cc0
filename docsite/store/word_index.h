// The word index of titles (and later texts) in SQLite's FTS5, with a
// tokenizer of our own: FTS5's trigram tokenizer cannot find two-character
// words, and its unicode61 one keeps a run of Han characters as one word.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace osmerin::docsite {

// The tokenizer's name in FTS5, as a table names it:
// CREATE VIRTUAL TABLE t USING fts5(title, tokenize = 'osmerin_words').
inline constexpr const char* wordTokenizerName = "osmerin_words";

// Makes the tokenizer known to the connection; false where FTS5 is missing.
bool registerWordTokenizer(sqlite3* db);

// What a person typed as an FTS5 query: each blank-separated word must
// occur (in the order its characters are typed), a lone Han character
// anywhere in a word; `leading`: the first word must begin the text.
// Nothing of the text is read as query syntax; empty when it holds no word.
std::string wordQuery(std::string_view typed, bool leading = false);

}  // namespace osmerin::docsite
