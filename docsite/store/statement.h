// What the store's parts and a snapshot's listing share of SQLite: a
// statement that finalizes itself, text and a file's identity in columns,
// and what counts as damage.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "docsite/store/library_store.h"

namespace osmerin::docsite {

// A prepared statement, finalized when it goes.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return statement_; }
    // Steps it to its end and makes it ready again: its result code.
    int run() const {
        int code = sqlite3_step(statement_);
        if (code == SQLITE_DONE || code == SQLITE_ROW) code = SQLITE_OK;
        sqlite3_reset(statement_);
        return code;
    }
    void bind(int at, std::int64_t value) const { sqlite3_bind_int64(statement_, at, value); }
    void bind(int at, std::uint64_t value) const { bind(at, static_cast<std::int64_t>(value)); }
    void bind(int at, const std::string& text) const {
        sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
    }
    // Bytes that need not be text, as a file's name.
    void bindBytes(int at, std::string_view bytes) const {
        sqlite3_bind_blob(statement_, at, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_STATIC);
    }
    // A file's identity into four columns from `at` on.
    void bind(int at, const FileIdentity& identity) const {
        bind(at, identity.device);
        bind(at + 1, identity.inode);
        bind(at + 2, identity.bytes);
        bind(at + 3, identity.modifiedNs);
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// The text or bytes of column `at` of `row`; empty for NULL.
inline std::string textAt(sqlite3_stmt* row, int at) {
    const void* bytes = sqlite3_column_blob(row, at);
    return bytes == nullptr
               ? std::string()
               : std::string(static_cast<const char*>(bytes), sqlite3_column_bytes(row, at));
}

// A file's identity from four columns of `row` from `at` on.
inline FileIdentity identityAt(sqlite3_stmt* row, int at) {
    const auto column = [&](int k) {
        return static_cast<std::uint64_t>(sqlite3_column_int64(row, at + k));
    };
    return {column(0), column(1), column(2), sqlite3_column_int64(row, at + 3)};
}

// Whether SQLite's result says the file is damaged (not busy, not full).
inline bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace osmerin::docsite
