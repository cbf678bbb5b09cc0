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

// The function that tells of each row found whether its text begins with
// the query's first word (1) or not (0): SELECT osmerin_leads(t) FROM t ...
inline constexpr const char* leadsFunctionName = "osmerin_leads";

// Makes the tokenizer and the function known to the connection; false where
// FTS5 is missing.
bool registerWordIndex(sqlite3* db);

// What a person typed as an FTS5 query: each blank-separated word must
// occur (in the order its characters are typed), a lone Han character
// anywhere in a word. The first word is the query's first phrase. Nothing
// of the text is read as query syntax; empty when it holds no word.
std::string wordQuery(std::string_view typed);

}  // namespace osmerin::docsite
