/*
 * Teaches a connection's FTS5 to cut text into this program's words, and adds two functions that
 * look at where a match stands. registerWordIndex fetches FTS5's interface through fts5Of and
 * hands it the callbacks; from then on FTS5 calls them while it indexes and searches. Both
 * functions rest on leadsIn, collect by way of collectRow for each row. typedPassage stands apart:
 * it searches the plain text itself, without SQLite.
 */
#include "docsite/store/word_index.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <new>
#include <vector>

#include "docsite/names/query.h"
#include "docsite/names/word_tokens.h"

namespace osmerin::docsite {
namespace {

// The tokenizer keeps no state: its handle is never looked at.
int createTokenizer(void*, const char**, int, Fts5Tokenizer** made) {
    // Only its address matters: a handle that is not null, shared by every tokenizer made, so
    // there is nothing to free in deleteTokenizer.
    static int none = 0;
    *made = reinterpret_cast<Fts5Tokenizer*>(&none);
    return SQLITE_OK;
}

void deleteTokenizer(Fts5Tokenizer*) {}

int tokenize(Fts5Tokenizer*, void* context, int flags, const char* text, int length,
             int (*token)(void*, int, const char*, int, int, int)) {
    // Tested as a bit, since FTS5 may set the prefix flag along with the query one.
    const WordPurpose purpose =
        (flags & FTS5_TOKENIZE_QUERY) != 0 ? WordPurpose::query : WordPurpose::document;
    // Each token to FTS5 as it is made: a text of a mebibyte makes hundreds
    // of thousands.
    int status = SQLITE_OK;
    try {
        forEachWordToken(std::string_view(text, static_cast<std::size_t>(length)), purpose,
                         [&](const WordToken& word) {
                             // A colocated token shares the position of the one before it, so it
                             // does not shift the offsets that leadsIn compares with 0. The last
                             // two arguments are the word's byte range in the text.
                             status = token(context, word.colocated ? FTS5_TOKEN_COLOCATED : 0,
                                            word.text.data(), static_cast<int>(word.text.size()),
                                            static_cast<int>(word.from), static_cast<int>(word.to));
                             return status == SQLITE_OK;
                         });
    } catch (const std::bad_alloc&) {
        // An exception must not pass through SQLite's C code, so it becomes a result code.
        return SQLITE_NOMEM;
    }
    return status;
}

// Whether the row's text begins with the query's first word: its first
// place is the text's first.
int leadsIn(const Fts5ExtensionApi* api, Fts5Context* fts, bool& leads) {
    // Phrase 0 is the query's first. Where the row lacks it, as one side of an OR may, the column
    // comes back as -1 and the row does not lead. Found first at offset 0 it leads, at offset 3 it
    // does not.
    Fts5PhraseIter at;
    int column = -1;
    int offset = -1;
    const int code = api->xPhraseFirst(fts, 0, &at, &column, &offset);
    leads = code == SQLITE_OK && column >= 0 && offset == 0;
    return code;
}

void leads(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int,
           sqlite3_value**) {
    bool leads = false;
    if (const int code = leadsIn(api, fts, leads); code != SQLITE_OK)
        sqlite3_result_error_code(result, code);
    else
        sqlite3_result_int(result, leads);
}

// Called by xQueryPhrase for each row, with a context of that row. A code other than SQLITE_OK
// ends the walk and comes back to collect. Each leading docID is also in docIDs, so both lists
// keep the same order.
int collectRow(const Fts5ExtensionApi* api, Fts5Context* fts, void* matches) {
    auto& into = *static_cast<WordMatches*>(matches);
    bool leads = false;
    if (const int code = leadsIn(api, fts, leads); code != SQLITE_OK) return code;
    const auto rowid = static_cast<std::uint64_t>(api->xRowid(fts));
    try {
        into.docIDs.push_back(rowid);
        if (leads) into.leading.push_back(rowid);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    return SQLITE_OK;
}

// A query of one word is its one phrase: every row it matches is walked
// here, in rowid order, at a fraction of the cost of a row of SQL each
// (most queries are one word, and a broad word matches half the titles).
void collect(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int count,
             sqlite3_value** arguments) {
    // sqlite3_value_pointer gives null unless the value was bound under the same type name, so an
    // ordinary SQL value ends in the answer 0 and is not taken for an address.
    auto* into =
        count == 1 ? static_cast<WordMatches*>(sqlite3_value_pointer(arguments[0], wordMatchesType))
                   : nullptr;
    if (into == nullptr || api->xPhraseCount(fts) != 1) {
        sqlite3_result_int(result, 0);
        return;
    }
    // Walks all rows of the phrase, whichever row the outer query stands on; a call on a second
    // row would append them all again, hence the LIMIT 1. Where rows 3, 7 and 9 match and only 7
    // begins with the word, docIDs gets 3, 7, 9 and leading gets 7. After an error the lists may
    // be partly filled.
    if (const int code = api->xQueryPhrase(fts, 0, into, collectRow); code != SQLITE_OK) {
        sqlite3_result_error_code(result, code);
        return;
    }
    sqlite3_result_int(result, 1);
}

// FTS5 hands out its interface by writing it through a pointer bound under this type name. The
// step's result is not needed: api stays null if nothing was written.
fts5_api* fts5Of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api;
}

}  // namespace

Passage typedPassage(std::string_view text, const std::vector<std::string>& words) {
    // Characters either side of the first place: a line of a result page.
    constexpr int before = 24;
    constexpr int after = 56;
    std::size_t first = std::string_view::npos;
    // npos is the greatest size_t, so a word that is not found never wins the minimum.
    for (const std::string& word : words) first = std::min(first, text.find(word));
    if (first == std::string_view::npos) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    auto from = static_cast<int32_t>(first);
    // Steps by whole characters, so the window cuts none in two, and stops at the text's start, as
    // U8_FWD_N stops at its end. In a long text of three-byte Han characters with the first place
    // at byte 90, from becomes 90 - 72 = 18 and to becomes 90 + 168 = 258.
    U8_BACK_N(bytes, 0, from, before);
    auto to = static_cast<int32_t>(first);
    U8_FWD_N(bytes, to, length, after);
    const std::string_view window =
        text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    std::string passage = from > 0 ? "…" : "";
    std::size_t plain = 0;
    // The places are offsets within the window, not the text. They must come in order and without
    // overlap, as plain only moves forward and the subtraction is unsigned.
    for (const Match& place : placesOf(window, words)) {
        passage.append(window.substr(plain, place.from - plain));
        passage += '\x01';
        passage.append(window.substr(place.from, place.to - place.from));
        passage += '\x02';
        plain = place.to;
    }
    passage.append(window.substr(plain));
    if (to < length) passage += "…";
    // Counts the form feeds before the place: two of them put it on page 3. A text without any
    // keeps 0.
    std::size_t page = 0;
    if (text.find('\f') != std::string_view::npos)
        page = 1 + static_cast<std::size_t>(std::count(
                       text.begin(), text.begin() + static_cast<std::ptrdiff_t>(first), '\f'));
    return {std::move(passage), page};
}

// Holds for this connection alone, so each one that uses the tokenizer or the functions needs its
// own call. It stops at the first registration that fails.
bool registerWordIndex(sqlite3* db) {
    fts5_api* api = fts5Of(db);
    if (api == nullptr) return false;
    fts5_tokenizer tokenizer{createTokenizer, deleteTokenizer, tokenize};
    return api->xCreateTokenizer(api, wordTokenizerName, nullptr, &tokenizer, nullptr) ==
               SQLITE_OK &&
           api->xCreateFunction(api, leadsFunctionName, nullptr, leads, nullptr) == SQLITE_OK &&
           api->xCreateFunction(api, collectFunctionName, nullptr, collect, nullptr) == SQLITE_OK;
}

}  // namespace osmerin::docsite
