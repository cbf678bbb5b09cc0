#include "docsite/names/query.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "docsite/names/word_tokens.h"

namespace osmerin::docsite {
namespace {

std::string matchOf(const std::vector<std::string>& words, WordPurpose purpose) {
    std::string match;
    for (const std::string& word : words) {
        const auto tokens = wordTokens(word, purpose);
        if (tokens.empty()) continue;
        if (!match.empty()) match += " AND ";
        // The word as one FTS5 string of its tokens, which the tokenizer
        // reads back as they are: a phrase, and never query syntax (a token
        // holds no quote, no NUL, nothing that is not UTF-8).
        match += '"';
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (i > 0) match += ' ';
            match += tokens[i].text;
        }
        match += '"';
        // A lone Han character: the first of a document's tokens that hold it.
        if (tokens.size() == 1 && tokens[0].han &&
            icu::UnicodeString::fromUTF8(tokens[0].text).countChar32() == 1)
            match += '*';
    }
    return match;
}

// The words between blanks and punctuation, split once.
std::vector<std::string_view> separateWords(std::string_view text) {
    std::vector<std::string_view> words;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::size_t start = 0;
    for (int32_t i = 0; i < length;) {
        const auto at = static_cast<std::size_t>(i);
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !(u_isUWhiteSpace(c) || u_ispunct(c))) continue;
        if (at > start) words.push_back(text.substr(start, at - start));
        start = static_cast<std::size_t>(i);
    }
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

}  // namespace

std::optional<Match> Query::markIn(std::string_view number) const {
    const auto match = findKey(number, keys.key);
    if (!match || match->from == match->to) return std::nullopt;
    return match;
}

Query readQuery(std::string_view typed) {
    Query query{.typed = std::string(typed),
                .keys = queryKeys(typed),
                .words = {},
                .match = {},
                .marking = {}};
    for (const std::string_view word : separateWords(typed)) query.words.emplace_back(word);
    query.match = matchOf(query.words, WordPurpose::query);
    query.marking = matchOf(query.words, WordPurpose::marking);
    return query;
}

std::vector<Match> placesOf(std::string_view text, const std::vector<std::string>& words) {
    std::vector<Match> places;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t longest = 0;
        for (const std::string& word : words)
            if (word.size() > longest && text.substr(at).starts_with(word)) longest = word.size();
        if (longest == 0) {
            ++at;
            continue;
        }
        places.push_back({at, at + longest});
        at += longest;
    }
    return places;
}

}  // namespace osmerin::docsite
