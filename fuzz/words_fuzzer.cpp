// Titles and queries come from anyone: any bytes give tokens that stand
// inside the text, in order, and a query FTS5 runs without a syntax error.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "docsite/names/word_tokens.h"
#include "docsite/store/word_index.h"
#include "fuzz/checks.h"

namespace {

sqlite3* index() {
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        sqlite3_open(":memory:", &opened);
        osmerin::docsite::registerWordIndex(opened);
        sqlite3_exec(opened,
                     "CREATE VIRTUAL TABLE t USING fts5(x, tokenize = 'osmerin_words');"
                     "INSERT INTO t VALUES ('建筑设计防火规范 GB 50016-2014 Quality');",
                     nullptr, nullptr, nullptr);
        return opened;
    }();
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto purpose : {docsite::WordPurpose::document, docsite::WordPurpose::query}) {
        std::size_t last = 0;
        for (const auto& token : docsite::wordTokens(text, purpose)) {
            fuzz::require(!token.text.empty() && fuzz::isUtf8(token.text), "a token is text");
            fuzz::require(token.from < token.to && token.to <= text.size(),
                          "a token stands inside the text");
            fuzz::require(token.from >= last || token.colocated, "tokens come in order");
            last = token.from;
        }
    }
    const std::string query = docsite::wordQuery(text);
    if (query.empty()) return 0;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(index(), "SELECT count(*), total(osmerin_leads(t)) FROM t WHERE t MATCH ?1",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
    const int status = sqlite3_step(statement);
    const bool fewerLead = status == SQLITE_ROW && sqlite3_column_double(statement, 1) <=
                                                       sqlite3_column_double(statement, 0);
    sqlite3_finalize(statement);
    fuzz::require(status == SQLITE_ROW, "FTS5 runs every query the site makes");
    fuzz::require(fewerLead, "no more rows lead than are found");
    return 0;
}
