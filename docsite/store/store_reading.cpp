// The store's reading: a connection of its own for each searching thread,
// kept while the store's file stays the same, and what a search or a
// passage asks of the word indexes.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "docsite/store/library_store.h"
#include "docsite/store/statement.h"
#include "docsite/store/word_index.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;

LibraryStore::Reader LibraryStore::reader() const {
    std::unique_lock lock(readers_);
    while (!idle_.empty()) {
        Reader reader = std::move(idle_.back());
        idle_.pop_back();
        if (reader.generation == generation_) return reader;
    }
    if (!usable_) return {};
    Reader reader;
    reader.generation = generation_;
    const std::string address = address_;
    lock.unlock();
    // Read-only, one per thread at a time: searches never wait on each
    // other, nor on the writer (WAL).
    sqlite3* opened = nullptr;
    const int code =
        sqlite3_open_v2(address.c_str(), &opened,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    reader.db.reset(opened);
    if (code == SQLITE_OK && registerWordIndex(reader.db.get())) {
        sqlite3_busy_timeout(reader.db.get(), 5000);
        const auto prepare = [&](const std::string& sql, OwnedStatement* statement) {
            sqlite3_stmt* prepared = nullptr;
            sqlite3_prepare_v2(reader.db.get(), sql.c_str(), -1, &prepared, nullptr);
            statement->reset(prepared);
        };
        for (const auto& [table, queries] :
             {std::pair{"titles", &reader.titles}, std::pair{"texts", &reader.texts}}) {
            const std::string t = table;
            prepare("SELECT osmerin_collect(" + t + ", ?2) FROM " + t + " WHERE " + t +
                        " MATCH ?1 LIMIT 1",
                    &queries->collect);
            prepare("SELECT rowid, osmerin_leads(" + t + ") FROM " + t + " WHERE " + t +
                        " MATCH ?1 ORDER BY rowid",
                    &queries->select);
        }
        prepare("BEGIN", &reader.begin);
        prepare("COMMIT", &reader.end);
        // Both passage statements take the docID as ?2.
        prepare("SELECT text FROM texts WHERE rowid = ?2", &reader.text);
        prepare(
            "SELECT snippet(texts, 0, char(1), char(2), '…', 16) FROM texts"
            " WHERE texts MATCH ?1 AND rowid = ?2",
            &reader.passage);
    }
    lock.lock();
    if (!reader.prepared() && copy_ && readerKept_) {
        // A copy whose file was removed meanwhile is read through the
        // connections already open to it, one search after another: it
        // holds one from the start.
        givenBack_.wait(lock, [this] { return !idle_.empty(); });
        Reader kept = std::move(idle_.back());
        idle_.pop_back();
        return kept;
    }
    lock.unlock();
    if (!reader.prepared())
        readFailed(reader.db ? sqlite3_errcode(reader.db.get()) : SQLITE_CANTOPEN,
                   reader.generation);
    return reader;
}

void LibraryStore::giveBack(Reader reader) const {
    {
        const std::lock_guard lock(readers_);
        if (!reader.prepared() || reader.generation != generation_) return;
        idle_.push_back(std::move(reader));
        readerKept_ = true;
    }
    givenBack_.notify_one();
}

LibraryStore::Reading::Reading(const LibraryStore& store) : store_(store), reader_(store.reader()) {
    if (!reader_.prepared()) return;
    sqlite3_step(reader_.begin.get());
    sqlite3_reset(reader_.begin.get());
}

LibraryStore::Reading::~Reading() {
    if (!reader_.prepared()) return;  // moved from, or never made
    sqlite3_step(reader_.end.get());
    sqlite3_reset(reader_.end.get());
    store_.giveBack(std::move(reader_));
}

std::string LibraryStore::copyTo(const fs::path& target, const Beside& add) const {
    {
        Reader reader = this->reader();
        if (!reader.prepared()) return "the store cannot be read";
        // One read transaction: the copy is the store at one moment.
        const Statement copy(reader.db.get(), "VACUUM INTO ?1");
        copy.bind(1, target.native());
        const int code = copy.run();
        if (code != SQLITE_OK) {
            readFailed(code, reader.generation);
            return sqlite3_errmsg(reader.db.get());
        }
        giveBack(std::move(reader));
    }
    sqlite3* db = nullptr;
    int code =
        sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK) code = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::string why = code == SQLITE_OK ? add(db) : sqlite3_errmsg(db);
    if (why.empty()) {
        code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) why = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return why;
}

LibraryStore::Reading LibraryStore::reading() const {
    return Reading(*this);
}

LibraryStore::Found LibraryStore::find(const Query& query) const {
    return reading().titles(query);
}

LibraryStore::Found LibraryStore::findInTexts(const Query& query) const {
    return reading().texts(query);
}

Passage LibraryStore::passage(std::uint64_t docID, const Query& query) const {
    return reading().passage(docID, query);
}

LibraryStore::Found LibraryStore::findIn(Reader& reader, Queries Reader::*index,
                                         const Query& query) const {
    Found found;
    const std::string& match = query.match;
    if (match.empty() || !reader.prepared()) return found;
    // Each statement stepped to its end or failure, and made ready again.
    const auto run = [&](sqlite3_stmt* statement, auto&& eachRow) {
        sqlite3_bind_text(statement, 1, match.data(), static_cast<int>(match.size()),
                          SQLITE_STATIC);
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) eachRow(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (code != SQLITE_DONE) readFailed(code, reader.generation);
        return code == SQLITE_DONE;
    };
    // Where no row matches, the function is never called: nothing found.
    std::optional<bool> collected;
    const Queries& queries = reader.*index;
    sqlite3_bind_pointer(queries.collect.get(), 2, &found, wordMatchesType, nullptr);
    bool whole = run(queries.collect.get(),
                     [&](sqlite3_stmt* row) { collected = sqlite3_column_int(row, 0) == 1; });
    if (whole && collected == false) {
        whole = run(queries.select.get(), [&](sqlite3_stmt* row) {
            const auto docID = static_cast<std::uint64_t>(sqlite3_column_int64(row, 0));
            found.docIDs.push_back(docID);
            if (sqlite3_column_int(row, 1) != 0) found.leading.push_back(docID);
        });
    }
    // No answer rather than part of one.
    if (!whole) found = {};
    return found;
}

Passage LibraryStore::passageIn(Reader& reader, std::uint64_t docID, const Query& query) const {
    const std::string& marking = query.marking;
    if (marking.empty()) return {};
    Passage passage;
    // The first column of the statement's row for the document, handed to
    // `use`.
    const auto step = [&](sqlite3_stmt* statement, auto&& use) {
        sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(docID));
        const int code = sqlite3_step(statement);
        if (code == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            use(text == nullptr ? std::string_view()
                                : std::string_view(reinterpret_cast<const char*>(text),
                                                   static_cast<std::size_t>(
                                                       sqlite3_column_bytes(statement, 0))));
        } else if (code != SQLITE_DONE) {
            readFailed(code, reader.generation);
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    };
    if (reader.prepared()) {
        // Where a word stands as typed, a look along the text finds it; FTS5's
        // snippet reads the whole text through the tokenizer, which is most
        // of a page's cost, and is left for words found only as folded.
        step(reader.text.get(),
             [&](std::string_view text) { passage = typedPassage(text, query.words); });
        // Where the snippet stands is not told: its page stays unknown.
        if (passage.text.empty()) {
            sqlite3_bind_text(reader.passage.get(), 1, marking.data(),
                              static_cast<int>(marking.size()), SQLITE_STATIC);
            step(reader.passage.get(),
                 [&](std::string_view text) { passage = {std::string(text)}; });
        }
    }
    // A page's end shows as a blank.
    std::replace(passage.text.begin(), passage.text.end(), '\f', ' ');
    return passage;
}

void LibraryStore::readFailed(int code, unsigned generation) const {
    if (!isDamage(code)) return;
    fs::path path;
    {
        // A search that began before the store was made anew read the old
        // file: nothing of the new one.
        const std::lock_guard lock(readers_);
        if (generation != generation_ || damaged_.exchange(true)) return;
        path = path_;
    }
    if (copy_) {
        setWhole(false, "索引快照已损坏", false);
        say("the snapshot " + path.native() + " is damaged (" + sqlite3_errstr(code) + ")");
    } else {
        setWhole(false, "标题索引已损坏，正在重建", true);
        say("the library's store at " + path.native() + " is damaged (" + sqlite3_errstr(code) +
            "); it is made anew");
    }
    if (foundDamaged_) foundDamaged_();
}

}  // namespace osmerin::docsite
