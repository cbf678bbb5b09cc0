// The store's writing: documents and their titles, readings and their
// texts, the word indexes merged; each change in one transaction.
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <vector>

#include "docsite/store/library_store.h"
#include "docsite/store/statement.h"

namespace osmerin::docsite {
namespace {

// A transaction that holds the write lock from its start, waiting for it
// where another writer (a second site on the folder) has it: one that took
// it at its first write would fail at once if the other wrote meanwhile.
int beginWriting(sqlite3* db) {
    return sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
}

// A document's title in the word index anew.
int retitle(const Statement& dropTitle, const Statement& addTitle, std::uint64_t docID,
            const std::string& title) {
    dropTitle.bind(1, docID);
    addTitle.bind(1, docID);
    addTitle.bind(2, title);
    const int code = dropTitle.run();
    return code == SQLITE_OK ? addTitle.run() : code;
}

}  // namespace

bool LibraryStore::update(const std::vector<Put>& put, const std::vector<std::uint64_t>& removed) {
    const std::lock_guard lock(writing_);
    if (damaged_.exchange(false)) {
        remake();
        return false;
    }
    // A store that could not be made (a full disk) is made when it can be.
    if (db_ == nullptr) openSomewhere();
    if (db_ == nullptr) {
        setWhole(false, "无法建立标题索引", false);
        return false;
    }
    // Nothing new: it holds every title it was handed.
    if (put.empty() && removed.empty()) {
        setWhole(true);
        return true;
    }
    // Until this is written, the store lacks the index's newest titles.
    setWhole(false);
    int code = beginWriting(db_);
    {
        const Statement dropDocument(db_, "DELETE FROM documents WHERE docID = ?1");
        const Statement dropTitle(db_, "DELETE FROM titles WHERE rowid = ?1");
        const Statement addDocument(
            db_, "INSERT OR REPLACE INTO documents VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        const Statement addTitle(db_, "INSERT INTO titles(rowid, title) VALUES (?1, ?2)");
        const Statement dropReading(db_, "DELETE FROM readings WHERE docID = ?1");
        const Statement dropText(db_, "DELETE FROM texts WHERE rowid = ?1");
        // What was read of a file that went or changed is of it no more.
        const auto dropRead = [&](std::uint64_t docID) {
            dropReading.bind(1, docID);
            dropText.bind(1, docID);
            const int dropped = dropReading.run();
            return dropped == SQLITE_OK ? dropText.run() : dropped;
        };
        for (const std::uint64_t docID : removed) {
            if (code != SQLITE_OK) break;
            dropDocument.bind(1, docID);
            dropTitle.bind(1, docID);
            code = dropDocument.run();
            if (code == SQLITE_OK) code = dropTitle.run();
            if (code == SQLITE_OK) code = dropRead(docID);
        }
        for (const Put& each : put) {
            if (code != SQLITE_OK) break;
            const StoredDocument& document = each.document;
            addDocument.bind(1, document.docID);
            addDocument.bind(2, each.path);
            addDocument.bind(3, document.identity);
            code = addDocument.run();
            if (code == SQLITE_OK) code = retitle(dropTitle, addTitle, document.docID, each.title);
            if (code == SQLITE_OK) code = dropRead(document.docID);
        }
    }
    if (code == SQLITE_OK) unmerged_ += put.size() + removed.size();
    // What failed left titles out, until the library puts everything again.
    code = committed(code, true);
    if (code == SQLITE_OK)
        setWhole(true);
    else if (isDamage(code))
        setWhole(false, "标题索引已损坏，正在重建", true);
    else
        setWhole(false,
                 (code & 0xff) == SQLITE_FULL
                     ? "磁盘已满，无法保存标题索引"
                     : std::string("无法保存标题索引（") + sqlite3_errstr(code) + "）",
                 false);
    return code == SQLITE_OK;
}

bool LibraryStore::putReadings(const std::vector<PutReading>& read) {
    const std::lock_guard lock(writing_);
    if (db_ == nullptr || read.empty()) return true;
    int code = beginWriting(db_);
    {
        const Statement addReading(db_,
                                   "INSERT OR REPLACE INTO readings VALUES (?1, ?2, ?3, ?4, ?5, "
                                   "?6, ?7, ?8, ?9, ?10, ?11)");
        const Statement dropText(db_, "DELETE FROM texts WHERE rowid = ?1");
        const Statement addText(db_, "INSERT INTO texts(rowid, text) VALUES (?1, ?2)");
        const Statement dropTitle(db_, "DELETE FROM titles WHERE rowid = ?1");
        const Statement addTitle(db_, "INSERT INTO titles(rowid, title) VALUES (?1, ?2)");
        // Only of documents the store holds: one that went meanwhile is
        // not brought back.
        const Statement held(db_, "SELECT 1 FROM documents WHERE docID = ?1");
        for (const PutReading& each : read) {
            if (code != SQLITE_OK) break;
            const StoredReading& reading = each.reading;
            held.bind(1, reading.docID);
            const int found = sqlite3_step(held.get());
            sqlite3_reset(held.get());
            if (found != SQLITE_ROW) {
                if (found != SQLITE_DONE) code = found;
                continue;
            }
            addReading.bind(1, reading.docID);
            addReading.bind(2, reading.identity);
            addReading.bind(6, static_cast<std::int64_t>(reading.readerVersion));
            addReading.bind(7, reading.number);
            addReading.bind(8, reading.title);
            addReading.bind(9, reading.failure);
            addReading.bind(10, static_cast<std::int64_t>(reading.byOcr));
            addReading.bind(11, reading.facts);
            dropText.bind(1, reading.docID);
            addText.bind(1, reading.docID);
            addText.bind(2, each.text);
            code = addReading.run();
            if (code == SQLITE_OK) code = dropText.run();
            if (code == SQLITE_OK && !each.text.empty()) code = addText.run();
            if (code == SQLITE_OK) code = retitle(dropTitle, addTitle, reading.docID, each.title);
        }
    }
    if (code == SQLITE_OK) unmerged_ += read.size();
    return committed(code, false) == SQLITE_OK;
}

bool LibraryStore::mergeWordIndexes(const std::atomic<bool>* cancelled) {
    const std::lock_guard lock(writing_);
    if (db_ == nullptr || unmerged_ < mergeAfter) return true;
    // A negative budget merges segments of any level; each step writes
    // about that many pages in a transaction of its own, so that the log
    // stays short. A step that did nothing changed fewer than two rows.
    for (const char* sql : {"INSERT INTO titles(titles, rank) VALUES ('merge', -500)",
                            "INSERT INTO texts(texts, rank) VALUES ('merge', -500)"}) {
        for (;;) {
            if (cancelled != nullptr && *cancelled) return true;
            const auto before = sqlite3_total_changes64(db_);
            const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
            if (code != SQLITE_OK) return committed(code, false) == SQLITE_OK;
            if (sqlite3_total_changes64(db_) - before < 2) break;
        }
    }
    unmerged_ = 0;
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return true;
}

int LibraryStore::committed(int code, bool remakeDamaged) {
    if (code == SQLITE_OK) code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
        // Into the store at once, and the log emptied: a first storing of
        // every title grows it as large as the store, which would otherwise
        // stay on disk for as long as the site runs. Where a search holds
        // it, at the next change.
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        return SQLITE_OK;
    }
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Only a damaged store is made anew: one that is busy (another site on
    // the same folder) or out of room is the same store the next time.
    const bool damaged = isDamage(code);
    say("the library's store at " + path_.native() + " failed (" + sqlite3_errstr(code) + "); " +
        (damaged ? "it is made anew" : "it is written again soon"));
    // Else marked, as a search marks it, for the next update to make anew.
    if (damaged && remakeDamaged) remake();
    if (damaged && !remakeDamaged) damaged_ = true;
    return code;
}

}  // namespace osmerin::docsite
