// The words a title or a query is searched by: overlapping pairs and threes
// of Han characters (so that a two-character word such as 防火 is found
// inside 建筑设计防火规范), and whole runs of other letters and digits, each
// folded as people type them (full-width, capitals, traditional characters
// as simplified).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace osmerin::docsite {

struct WordToken {
    std::string text;  // folded
    std::size_t from;  // its bytes in the text it was read from
    std::size_t to;
    bool han = false;  // of Han characters
    // Stands at the same place as the token before it (a document's three
    // beside its pair, its last Han character beside the last pair), so
    // that phrases keep their order.
    bool colocated = false;
};

enum class WordPurpose {
    // A document's text: each pair with the three from its place beside it,
    // and each Han character starts a token (the last of a run stands
    // alone, beside the last pair), so that a one-character query finds it
    // as a prefix.
    document,
    // What a person typed: the threes of a run that has them, else its
    // pair, and a lone character alone.
    query,
    // The same asked by its pairs alone: slower, but the places found are
    // those of every character typed (a match is marked by the document's
    // pairs at its places, and a three's place holds only its first two).
    marking,
};

// Hands each token to `each` as it is made, in order, until `each` gives
// false: a long text is never held as tokens all at once.
using TokenSink = std::function<bool(const WordToken&)>;
void forEachWordToken(std::string_view text, WordPurpose purpose, const TokenSink& each);

// All of them, for a query or a title: short texts.
std::vector<WordToken> wordTokens(std::string_view text, WordPurpose purpose);

}  // namespace osmerin::docsite
