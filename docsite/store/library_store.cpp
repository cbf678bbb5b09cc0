// The store opened, made anew where it is damaged or of another version,
// or kept elsewhere; and whether it holds every title.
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

#include "docsite/store/statement.h"
#include "docsite/store/word_index.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;
namespace {

// Raised whenever the tables or the tokenizer change: a store of another
// version is made anew.
constexpr int storeVersion = 4;

// SQLite counts the memory it holds under one lock for the whole process,
// taken at every allocation, where searching threads waited on each other;
// nothing here reads the counts. Said before SQLite starts; once it has, it
// keeps counting, which is only slower.
void countNoMemory() {
    static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)once;
}

constexpr const char* schema =
    "BEGIN;"
    "CREATE TABLE documents(docID INTEGER PRIMARY KEY, path TEXT NOT NULL,"
    " device INTEGER NOT NULL, inode INTEGER NOT NULL, bytes INTEGER NOT NULL,"
    " modified INTEGER NOT NULL);"
    "CREATE VIRTUAL TABLE titles USING fts5(title, tokenize = 'osmerin_words');"
    "CREATE TABLE readings(docID INTEGER PRIMARY KEY, device INTEGER NOT NULL,"
    " inode INTEGER NOT NULL, bytes INTEGER NOT NULL, modified INTEGER NOT NULL,"
    " reader INTEGER NOT NULL, number TEXT NOT NULL, title TEXT NOT NULL,"
    " failure TEXT NOT NULL, ocr INTEGER NOT NULL, facts TEXT NOT NULL);"
    "CREATE VIRTUAL TABLE texts USING fts5(text, tokenize = 'osmerin_words');"
    "PRAGMA user_version = 4;"
    "COMMIT;";
static_assert(storeVersion == 4, "the schema sets the version it is");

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

// Its word index known, its log a WAL, its tables made where it is new: a
// store of another version gives SQLITE_SCHEMA.
int madeReady(sqlite3* db) {
    sqlite3_busy_timeout(db, 5000);
    int code = registerWordIndex(db) ? SQLITE_OK : SQLITE_ERROR;
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    std::int64_t version = 0;
    std::int64_t tables = 0;
    if (code == SQLITE_OK) code = integerOf(db, "PRAGMA user_version", version);
    if (code == SQLITE_OK) code = integerOf(db, "SELECT count(*) FROM sqlite_schema", tables);
    if (code == SQLITE_OK && version == 0 && tables == 0)
        return sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK && version != storeVersion) return SQLITE_SCHEMA;
    return code;
}

// Each stored document, by docID.
int readStored(sqlite3* db, std::vector<StoredDocument>& stored) {
    const Statement select(
        db, "SELECT docID, device, inode, bytes, modified FROM documents ORDER BY docID");
    int code;
    while ((code = sqlite3_step(select.get())) == SQLITE_ROW)
        stored.push_back({static_cast<std::uint64_t>(sqlite3_column_int64(select.get(), 0)),
                          identityAt(select.get(), 1)});
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// What was read of each document, by docID.
int readReadings(sqlite3* db, std::vector<StoredReading>& readings) {
    const Statement select(db,
                           "SELECT docID, device, inode, bytes, modified, reader, number,"
                           " title, failure, ocr, facts FROM readings ORDER BY docID");
    sqlite3_stmt* row = select.get();
    int code;
    while ((code = sqlite3_step(row)) == SQLITE_ROW)
        readings.push_back({static_cast<std::uint64_t>(sqlite3_column_int64(row, 0)),
                            identityAt(row, 1), sqlite3_column_int(row, 5), textAt(row, 6),
                            textAt(row, 7), textAt(row, 8), sqlite3_column_int(row, 9) != 0,
                            textAt(row, 10)});
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// `path` as SQLite reads a file: URI's path, where only '%', '?' and '#'
// would be read as something else.
std::string uriPath(const std::string& path) {
    std::string escaped;
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            constexpr char hex[] = "0123456789ABCDEF";
            escaped += '%';
            escaped += hex[static_cast<unsigned char>(c) >> 4];
            escaped += hex[static_cast<unsigned char>(c) & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Why the file at `path` is no whole SQLite database, by its header and
// size: a copy cut short says how much of it came. Empty where it is whole.
std::string partialCopy(const fs::path& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0) return std::strerror(errno);
    unsigned char header[100] = {};
    struct stat status {};
    const bool read =
        pread(file, header, sizeof header, 0) == sizeof header && fstat(file, &status) == 0;
    ::close(file);
    if (!read || std::memcmp(header, "SQLite format 3", 16) != 0) return "不是索引快照";
    const auto number = [&](int at, int bytes) {
        std::uint64_t value = 0;
        for (int k = 0; k < bytes; ++k) value = value << 8 | header[at + k];
        return value;
    };
    const std::uint64_t pageSize = number(16, 2) == 1 ? 65536 : number(16, 2);
    // The page count stands in the header where the file was last written
    // by a SQLite that keeps it, as a copy's writer does.
    if (number(24, 4) != number(92, 4)) return {};
    const std::uint64_t whole = pageSize * number(28, 4);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size >= whole) return {};
    return "不完整，只有 " + std::to_string(size) + " / " + std::to_string(whole) + " 字节";
}

}  // namespace

LibraryStore::LibraryStore(Copy, std::function<void(const std::string&)> tell)
    : tell_(std::move(tell)), copy_(true) {
    countNoMemory();
}

std::unique_ptr<LibraryStore> LibraryStore::openCopy(const fs::path& path, std::string& why,
                                                     const Beside& read,
                                                     std::function<void(const std::string&)> tell) {
    why = partialCopy(path);
    if (!why.empty()) return nullptr;
    std::unique_ptr<LibraryStore> store(new LibraryStore(Copy{}, std::move(tell)));
    // Nobody writes a copy: its readers take no locks and look for no log.
    const std::string address = "file:" + uriPath(fs::absolute(path).native()) + "?immutable=1";
    sqlite3* db = nullptr;
    int code =
        sqlite3_open_v2(address.c_str(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    std::int64_t version = 0;
    if (code == SQLITE_OK) code = registerWordIndex(db) ? SQLITE_OK : SQLITE_ERROR;
    if (code == SQLITE_OK) code = integerOf(db, "PRAGMA user_version", version);
    if (code == SQLITE_OK && version != storeVersion) {
        why = "版本不同";
        code = SQLITE_SCHEMA;
    }
    // Every page looked at once, so that a damaged copy is refused whole
    // rather than found out by a search.
    std::string checked;
    if (code == SQLITE_OK) {
        const Statement check(db, "PRAGMA quick_check(1)");
        code = sqlite3_step(check.get());
        if (code == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(check.get(), 0);
            checked = text == nullptr ? "" : reinterpret_cast<const char*>(text);
            code = checked == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        }
    }
    if (code == SQLITE_OK) code = readReadings(db, store->readings_);
    if (code != SQLITE_OK && why.empty())
        why = "已损坏（" + (checked.empty() ? std::string(sqlite3_errstr(code)) : checked) + "）";
    if (code == SQLITE_OK) {
        why = read(db);
        if (!why.empty()) code = SQLITE_ERROR;
    }
    sqlite3_close(db);
    if (code != SQLITE_OK) return nullptr;
    store->path_ = path;
    store->address_ = address;
    store->usable_ = true;
    // One reader from the start, for as long as the copy is read, whatever
    // becomes of its file.
    Reader first = store->reader();
    if (!first.prepared()) {
        why = "无法打开";
        return nullptr;
    }
    store->giveBack(std::move(first));
    store->setWhole(true, {}, false);
    return store;
}

LibraryStore::LibraryStore(fs::path path, std::function<void(const std::string&)> tell,
                           std::function<void()> foundDamaged)
    : tell_(std::move(tell)), foundDamaged_(std::move(foundDamaged)), wanted_(std::move(path)) {
    countNoMemory();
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
        if (code == SQLITE_OK) code = madeReady(db);
        std::vector<StoredDocument> stored;
        if (code == SQLITE_OK) code = readStored(db, stored);
        std::vector<StoredReading> readings;
        if (code == SQLITE_OK) code = readReadings(db, readings);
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
            address_ = path.native();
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
