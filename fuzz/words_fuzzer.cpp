// Titles and queries come from anyone: any bytes give tokens that stand
// inside the text, in order, and a query FTS5 runs without a syntax error.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "docsite/names/query.h"
#include "docsite/names/word_tokens.h"
#include "docsite/store/word_index.h"
#include "docsite/text/encodings.h"
#include "fuzz/checks.h"

namespace {

// Opened on the first call and kept for later inputs, which only read it. The tokenizer must be
// registered before the table is created, because CREATE names it.
sqlite3* index() {
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        sqlite3_open(":memory:", &opened);
        osmerin::docsite::registerWordIndex(opened);
        sqlite3_exec(opened,
                     "CREATE VIRTUAL TABLE t USING fts5(x, tokenize = 'osmerin_words');"
                     "INSERT INTO t VALUES ('建筑设计防火规范 GB 50016-2014 Quality');"
                     "INSERT INTO t VALUES ('防火门'), ('Quality management 質量');",
                     nullptr, nullptr, nullptr);
        return opened;
    }();
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Documents and queries are cut into words under separate purposes, and both must keep the
    // same rules.
    for (const auto purpose : {docsite::WordPurpose::document, docsite::WordPurpose::query}) {
        std::size_t last = 0;
        for (const auto& token : docsite::wordTokens(text, purpose)) {
            fuzz::require(!token.text.empty() && isUtf8Text(token.text), "a token is text");
            fuzz::require(token.from < token.to && token.to <= text.size(),
                          "a token stands inside the text");
            // A colocated token may begin before the one ahead of it. `last` follows it back, so
            // the next token is measured from there.
            fuzz::require(token.from >= last || token.colocated, "tokens come in order");
            last = token.from;
        }
    }
    const std::string query = docsite::readQuery(text).match;
    if (query.empty()) return 0;
    // Row by row, as a query of several words is read.
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves the statement null; stepping it then gives an error status, which
    // the check after the loop catches.
    sqlite3_prepare_v2(index(), "SELECT osmerin_leads(t) FROM t WHERE t MATCH ?1", -1, &statement,
                       nullptr);
    // SQLITE_STATIC makes SQLite use the query's bytes in place, so `query` must outlive the
    // statement.
    sqlite3_bind_text(statement, 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
    int status;
    std::size_t rows = 0;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        ++rows;
        const int leads = sqlite3_column_int(statement, 0);
        fuzz::require(leads == 0 || leads == 1, "a row begins with the first word or not");
    }
    sqlite3_finalize(statement);
    fuzz::require(status == SQLITE_DONE, "FTS5 runs every query the site makes");
    // All at once, as a query of one word is read: the same rows.
    docsite::WordMatches matches;
    // The matches come back through ?2 rather than as rows, so a single step is enough. The
    // parameters are numbered because ?2 stands before ?1 in the text.
    sqlite3_prepare_v2(index(), "SELECT osmerin_collect(t, ?2) FROM t WHERE t MATCH ?1 LIMIT 1", -1,
                       &statement, nullptr);
    sqlite3_bind_text(statement, 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
    // The pointer reaches the SQL function only under the same type name. No destructor is given,
    // since `matches` lives on this stack frame and outlasts the statement.
    sqlite3_bind_pointer(statement, 2, &matches, docsite::wordMatchesType, nullptr);
    status = sqlite3_step(statement);
    // The column must be read before the statement is finalized. Anything but 1 means the rows
    // were not collected, and the comparison below is left out.
    const bool collected = status == SQLITE_ROW && sqlite3_column_int(statement, 0) == 1;
    // Ending without a row is right only where the first way found none either.
    fuzz::require(status == SQLITE_ROW || (status == SQLITE_DONE && rows == 0),
                  "FTS5 runs every query the site makes");
    sqlite3_finalize(statement);
    if (collected) {
        fuzz::require(matches.docIDs.size() == rows, "both ways find the same rows");
        fuzz::require(matches.leading.size() <= rows, "no more rows begin with it than are found");
    }
    return 0;
}
