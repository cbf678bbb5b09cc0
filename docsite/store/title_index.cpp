/*
 * Keeps titles in an in-memory FTS5 table whose rowid is the docID, and finds the docIDs whose
 * titles match typed words. The constructor opens the database and makes the table, and usable_
 * becomes true only when every step worked; update and find do nothing without it. Both hold the
 * one mutex while they use the connection, so a search sees an update whole.
 */
#include "docsite/store/title_index.h"

#include "docsite/store/word_index.h"

namespace osmerin::docsite {
namespace {

// A prepared statement, finalized when it goes.
class Statement {
  public:
    // The result is not looked at here: a failed prepare leaves statement_ null, which the bool
    // operator tells and which sqlite3_finalize accepts.
    Statement(sqlite3* db, const char* sql) {
        sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

bool run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

TitleIndex::TitleIndex() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) return;
    usable_ = registerWordTokenizer(db_) &&
              run(db_, "CREATE VIRTUAL TABLE titles USING fts5(title, tokenize = 'osmerin_words')");
}

TitleIndex::~TitleIndex() {
    sqlite3_close(db_);
}

void TitleIndex::update(const std::vector<std::pair<std::uint64_t, std::string>>& added,
                        const std::vector<std::uint64_t>& removed) {
    const std::lock_guard lock(mutex_);
    if (!usable_ || (added.empty() && removed.empty())) return;
    run(db_, "BEGIN");
    {
        const Statement drop(db_, "DELETE FROM titles WHERE rowid = ?1");
        // Removals go first, so a docID in both lists ends up with its added title.
        for (const std::uint64_t docID : removed) {
            sqlite3_bind_int64(drop.get(), 1, static_cast<sqlite3_int64>(docID));
            sqlite3_step(drop.get());
            sqlite3_reset(drop.get());
        }
        const Statement add(db_, "INSERT OR REPLACE INTO titles(rowid, title) VALUES (?1, ?2)");
        for (const auto& [docID, title] : added) {
            // SQLite's rowids are signed: a docID of 2^63 or more is stored as a negative one, and
            // the cast in find turns it back.
            sqlite3_bind_int64(add.get(), 1, static_cast<sqlite3_int64>(docID));
            // SQLITE_STATIC makes no copy; the title belongs to the caller's vector and outlives
            // the step.
            sqlite3_bind_text(add.get(), 2, title.data(), static_cast<int>(title.size()),
                              SQLITE_STATIC);
            sqlite3_step(add.get());
            sqlite3_reset(add.get());
        }
    }
    run(db_, "COMMIT");
}

std::vector<std::uint64_t> TitleIndex::find(std::string_view typed) const {
    std::vector<std::uint64_t> found;
    // Made before the lock is taken, as it needs nothing of the connection.
    const std::string query = wordQuery(typed);
    const std::lock_guard lock(mutex_);
    if (!usable_ || query.empty()) return found;
    const Statement select(db_, "SELECT rowid FROM titles WHERE titles MATCH ?1");
    if (!select) return found;
    sqlite3_bind_text(select.get(), 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
    while (sqlite3_step(select.get()) == SQLITE_ROW)
        found.push_back(static_cast<std::uint64_t>(sqlite3_column_int64(select.get(), 0)));
    return found;
}

}  // namespace osmerin::docsite
