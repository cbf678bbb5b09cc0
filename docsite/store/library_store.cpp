#include "docsite/store/library_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "docsite/store/word_index.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;
namespace {

// Raised whenever the tables or the tokenizer change: a store of another
// version is made anew.
constexpr int storeVersion = 3;

constexpr const char* schema =
    "BEGIN;"
    "CREATE TABLE documents(docID INTEGER PRIMARY KEY, path TEXT NOT NULL,"
    " device INTEGER NOT NULL, inode INTEGER NOT NULL, bytes INTEGER NOT NULL,"
    " modified INTEGER NOT NULL);"
    "CREATE VIRTUAL TABLE titles USING fts5(title, tokenize = 'osmerin_words');"
    "CREATE TABLE readings(docID INTEGER PRIMARY KEY, device INTEGER NOT NULL,"
    " inode INTEGER NOT NULL, bytes INTEGER NOT NULL, modified INTEGER NOT NULL,"
    " reader INTEGER NOT NULL, number TEXT NOT NULL, title TEXT NOT NULL,"
    " failure TEXT NOT NULL, ocr INTEGER NOT NULL);"
    "CREATE VIRTUAL TABLE texts USING fts5(text, tokenize = 'osmerin_words');"
    "PRAGMA user_version = 3;"
    "COMMIT;";
static_assert(storeVersion == 3, "the schema sets the version it is");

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

// A file's identity from four columns of `row` from `at` on.
FileIdentity identityAt(sqlite3_stmt* row, int at) {
    const auto column = [&](int k) {
        return static_cast<std::uint64_t>(sqlite3_column_int64(row, at + k));
    };
    return {column(0), column(1), column(2), sqlite3_column_int64(row, at + 3)};
}

// Whether SQLite's result says the file is damaged (not busy, not full).
bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A transaction that holds the write lock from its start, waiting for it
// where another writer (a second site on the folder) has it: one that took
// it at its first write would fail at once if the other wrote meanwhile.
int beginWriting(sqlite3* db) {
    return sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
}

// The first column of the first row of `sql`: its result code.
int integerOf(sqlite3* db, const char* sql, std::int64_t& value) {
    const Statement statement(db, sql);
    if (statement.get() == nullptr) return sqlite3_errcode(db);
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_ROW) return code == SQLITE_DONE ? SQLITE_ERROR : code;
    value = sqlite3_column_int64(statement.get(), 0);
    return SQLITE_OK;
}

// Why `folder` may not hold a store, or empty when it is the account's own
// and closed to others' writes (made here where it is missing, closed to
// their reading too): a folder that another account made first or may
// write, or a link, leads the titles of a person's documents where that
// account chose.
std::string refusedFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder.parent_path(), ignored);
    if (mkdir(folder.c_str(), 0700) == 0) return {};
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) return std::strerror(errno);
    if (S_ISLNK(status.st_mode)) return "a link";
    if (!S_ISDIR(status.st_mode)) return "not a folder";
    if (status.st_uid != geteuid()) return "another account's";
    if ((status.st_mode & 022) != 0) return "open to other accounts";
    // The account's own and closed to writes; closed to reading too.
    if ((status.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return std::strerror(errno);
    return {};
}

// The store's file (and so its log and shared memory, which SQLite makes
// with the file's mode) readable by the account alone.
void closeToOthers(const fs::path& path) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return;  // SQLite says why
    fchmod(file, 0600);
    ::close(file);
    for (const char* suffix : {"-wal", "-shm"}) chmod((path.native() + suffix).c_str(), 0600);
}

void removeStoreFiles(const fs::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(path.native() + suffix, ignored);
}

}  // namespace

LibraryStore::LibraryStore(fs::path path, std::function<void(const std::string&)> tell)
    : tell_(std::move(tell)), wanted_(std::move(path)) {
    openSomewhere();
}

void LibraryStore::openSomewhere() {
    if (!wanted_.empty() && open(wanted_)) return;
    if (!wanted_.empty())
        say("cannot keep the library's store at " + wanted_.native() +
            "; it is kept in a temporary folder until the site stops");
    if (!openTemporary(wanted_.parent_path().parent_path()))
        say("cannot make a store for the library: titles are not searched until one can be");
}

LibraryStore::~LibraryStore() {
    close();
    if (!temporaryFolder_.empty()) {
        std::error_code ignored;
        fs::remove_all(temporaryFolder_, ignored);
    }
}

bool LibraryStore::open(const fs::path& path) {
    // Its folder the owner's alone: the titles of a person's documents are
    // no one else's business.
    if (const std::string why = refusedFolder(path.parent_path()); !why.empty()) {
        say("the folder " + path.parent_path().native() + " is " + why +
            ": nothing of the library's is written there");
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        closeToOthers(path);
        sqlite3* db = nullptr;
        int code = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
        std::int64_t version = 0;
        std::int64_t tables = 0;
        if (code == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            code = registerWordIndex(db) ? SQLITE_OK : SQLITE_ERROR;
        }
        if (code == SQLITE_OK)
            code = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) code = integerOf(db, "PRAGMA user_version", version);
        if (code == SQLITE_OK) code = integerOf(db, "SELECT count(*) FROM sqlite_schema", tables);
        if (code == SQLITE_OK && version == 0 && tables == 0)
            code = sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
        else if (code == SQLITE_OK && version != storeVersion)
            code = SQLITE_SCHEMA;  // another version's: made anew
        std::vector<StoredDocument> stored;
        if (code == SQLITE_OK) {
            const Statement select(
                db, "SELECT docID, device, inode, bytes, modified FROM documents ORDER BY docID");
            while ((code = sqlite3_step(select.get())) == SQLITE_ROW) {
                stored.push_back({static_cast<std::uint64_t>(sqlite3_column_int64(select.get(), 0)),
                                  identityAt(select.get(), 1)});
            }
            if (code == SQLITE_DONE) code = SQLITE_OK;
        }
        std::vector<StoredReading> readings;
        if (code == SQLITE_OK) {
            const Statement select(db,
                                   "SELECT docID, device, inode, bytes, modified, reader, number,"
                                   " title, failure, ocr FROM readings ORDER BY docID");
            sqlite3_stmt* row = select.get();
            while ((code = sqlite3_step(row)) == SQLITE_ROW) {
                const auto text = [&](int at) {
                    const auto* bytes = sqlite3_column_text(row, at);
                    return bytes == nullptr ? std::string()
                                            : std::string(reinterpret_cast<const char*>(bytes),
                                                          sqlite3_column_bytes(row, at));
                };
                readings.push_back({static_cast<std::uint64_t>(sqlite3_column_int64(row, 0)),
                                    identityAt(row, 1), sqlite3_column_int(row, 5), text(6),
                                    text(7), text(8), sqlite3_column_int(row, 9) != 0});
            }
            if (code == SQLITE_DONE) code = SQLITE_OK;
        }
        // A merge that a stop cut short is finished at the first chance.
        std::int64_t segments = 0;
        if (code == SQLITE_OK)
            code = integerOf(db,
                             "SELECT max((SELECT count(DISTINCT segid) FROM titles_idx),"
                             " (SELECT count(DISTINCT segid) FROM texts_idx))",
                             segments);
        if (code == SQLITE_OK) {
            sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
            unmerged_ = segments > 1 ? mergeAfter : 0;
            const std::lock_guard lock(readers_);
            db_ = db;
            path_ = path;
            opened_ = std::move(stored);
            readings_ = std::move(readings);
            usable_ = true;
            return true;
        }
        sqlite3_close(db);
        // Damaged or of another version: made anew, once. Anything else
        // (no right to write, no room) is no fault of the file's.
        const bool otherVersion = (code & 0xff) == SQLITE_SCHEMA;
        if (!isDamage(code) && !otherVersion) return false;
        if (attempt == 0)
            say("the library's store at " + path.native() + " is " +
                (otherVersion ? "of another version" : "damaged") + "; it is made anew");
        removeStoreFiles(path);
    }
    return false;
}

bool LibraryStore::openTemporary(const fs::path& beside) {
    // Beside the store's own place where it can be, else with the system's
    // temporary files; made anew, the account's own.
    std::error_code error;
    for (const fs::path& place : {beside, fs::temp_directory_path(error)}) {
        if (place.empty()) continue;
        std::string folder = (place / "osmerin-store-XXXXXX").native();
        if (mkdtemp(folder.data()) == nullptr) continue;
        if (open(fs::path(folder) / "library.sqlite")) {
            temporaryFolder_ = folder;
            return true;
        }
        fs::remove_all(folder, error);
    }
    return false;
}

void LibraryStore::close() {
    const std::lock_guard lock(readers_);
    idle_.clear();
    ++generation_;
    sqlite3_close(db_);
    db_ = nullptr;
    usable_ = false;
}

void LibraryStore::remake() {
    const fs::path path = path_;
    close();
    removeStoreFiles(path);
    opened_.clear();
    readings_.clear();
    if (open(path) || (temporaryFolder_.empty() && openTemporary(path.parent_path().parent_path())))
        return;
    say("cannot make a store for the library: titles are not searched");
}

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
    if (put.empty() && removed.empty()) return true;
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
            dropTitle.bind(1, document.docID);
            addTitle.bind(1, document.docID);
            addTitle.bind(2, each.title);
            code = addDocument.run();
            if (code == SQLITE_OK) code = dropTitle.run();
            if (code == SQLITE_OK) code = addTitle.run();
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
        const Statement addReading(
            db_,
            "INSERT OR REPLACE INTO readings VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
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
            dropText.bind(1, reading.docID);
            addText.bind(1, reading.docID);
            addText.bind(2, each.text);
            dropTitle.bind(1, reading.docID);
            addTitle.bind(1, reading.docID);
            addTitle.bind(2, each.title);
            code = addReading.run();
            if (code == SQLITE_OK) code = dropText.run();
            if (code == SQLITE_OK && !each.text.empty()) code = addText.run();
            if (code == SQLITE_OK) code = dropTitle.run();
            if (code == SQLITE_OK) code = addTitle.run();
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

LibraryStore::Reader LibraryStore::reader() const {
    std::unique_lock lock(readers_);
    while (!idle_.empty()) {
        Reader reader = std::move(idle_.back());
        idle_.pop_back();
        if (reader.generation == generation_) return reader;
    }
    if (!usable_) return {};
    Reader reader{.generation = generation_};
    const fs::path path = path_;
    lock.unlock();
    // Read-only, one per thread at a time: searches never wait on each
    // other, nor on the writer (WAL).
    sqlite3* opened = nullptr;
    const int code =
        sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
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
        // Both passage statements take the docID as ?2.
        prepare("SELECT text FROM texts WHERE rowid = ?2", &reader.text);
        prepare(
            "SELECT snippet(texts, 0, char(1), char(2), '…', 16) FROM texts"
            " WHERE texts MATCH ?1 AND rowid = ?2",
            &reader.passage);
    }
    if (!reader.prepared())
        readFailed(reader.db ? sqlite3_errcode(reader.db.get()) : SQLITE_CANTOPEN,
                   reader.generation);
    return reader;
}

void LibraryStore::giveBack(Reader reader) const {
    const std::lock_guard lock(readers_);
    if (reader.prepared() && reader.generation == generation_) idle_.push_back(std::move(reader));
}

LibraryStore::Found LibraryStore::find(std::string_view typed) const {
    return findIn(&Reader::titles, typed);
}

LibraryStore::Found LibraryStore::findInTexts(std::string_view typed) const {
    return findIn(&Reader::texts, typed);
}

LibraryStore::Found LibraryStore::findIn(Queries Reader::*index, std::string_view typed) const {
    Found found;
    const std::string query = wordQuery(typed);
    if (query.empty()) return found;
    Reader reader = this->reader();
    if (!reader.prepared()) return found;
    // Each statement stepped to its end or failure, and made ready again.
    const auto run = [&](sqlite3_stmt* statement, auto&& eachRow) {
        sqlite3_bind_text(statement, 1, query.data(), static_cast<int>(query.size()),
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
    giveBack(std::move(reader));
    return found;
}

std::string LibraryStore::passage(std::uint64_t docID, std::string_view typed) const {
    const std::string query = wordQuery(typed, true);
    if (query.empty()) return {};
    Reader reader = this->reader();
    std::string passage;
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
             [&](std::string_view text) { passage = typedPassage(text, typed); });
        if (passage.empty()) {
            sqlite3_bind_text(reader.passage.get(), 1, query.data(), static_cast<int>(query.size()),
                              SQLITE_STATIC);
            step(reader.passage.get(), [&](std::string_view text) { passage = text; });
        }
    }
    giveBack(std::move(reader));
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
    setWhole(false, "标题索引已损坏，正在重建", true);
    say("the library's store at " + path.native() + " is damaged (" + sqlite3_errstr(code) +
        "); it is made anew");
}

void LibraryStore::setWhole(bool whole, std::string why, bool soon) const {
    {
        const std::lock_guard lock(wholeness_);
        whole_ = whole;
        trouble_ = std::move(why);
        wholeSoon_ = soon;
    }
    wholeChanged_.notify_all();
}

bool LibraryStore::whole(std::chrono::milliseconds patience, std::string* why) const {
    // Waited for only while the store is being filled or made anew; a
    // trouble that lasts (a full disk) is said at once, so that searches
    // do not hold the site's workers.
    std::unique_lock lock(wholeness_);
    wholeChanged_.wait_for(lock, patience, [this] { return whole_ || !wholeSoon_; });
    if (!whole_ && why != nullptr) *why = trouble_;
    return whole_;
}

void LibraryStore::say(const std::string& what) const {
    if (tell_) tell_(what);
}

}  // namespace osmerin::docsite
