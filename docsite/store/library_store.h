// The library's store: what is known of each document, by its docID and its
// file's identity, and the word index of the titles. Kept outside the
// folder, in SQLite (WAL, so that searches read while the store is written),
// so that a restart on an unchanged folder indexes nothing again.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docsite/names/query.h"
#include "docsite/store/word_index.h"

namespace osmerin::docsite {

// A file as it was when it was stored: another identity is another file,
// or the same one changed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t bytes = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct StoredDocument {
    std::uint64_t docID = 0;
    FileIdentity identity;
};

// What reading a document's pages gave, for the file as it was read: its
// cover's number and title, or why it could not be read.
struct StoredReading {
    std::uint64_t docID = 0;
    FileIdentity identity = {};
    int readerVersion = 0;
    std::string number = {};
    std::string title = {};
    std::string failure = {};  // empty when it was read
    bool byOcr = false;        // the cover was read from its picture
    std::string facts = {};    // what the cover says of its edition, as the reader wrote it
};

class LibraryStore {
  public:
    // Opens the store at `path`, or makes it. A store that cannot be used
    // there (corrupt, of another version, unwritable) is made anew, or else
    // kept in a temporary folder for this run; `tell` hears why. An empty
    // path is a temporary store from the start. `foundDamaged` is told, on
    // the thread that searched, when a search finds the store damaged, so
    // that whoever keeps it makes it anew at once.
    explicit LibraryStore(std::filesystem::path path = {},
                          std::function<void(const std::string&)> tell = {},
                          std::function<void()> foundDamaged = {});
    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    // What the store held when it was opened, by docID: handed over once,
    // to whoever keeps it in step from then on.
    std::vector<StoredDocument> takeOpened() { return std::move(opened_); }
    // The same for the documents' readings, by docID.
    std::vector<StoredReading> takeReadings() { return std::move(readings_); }

    struct Put {
        StoredDocument document;
        std::string path;  // in the folder
        std::string title;
    };
    // Stores documents (anew where their docID was stored, what was read of
    // them dropped) and drops those of docIDs that went, at once. False when
    // the store failed, nothing written: everything must be put again (a
    // damaged store is made anew, empty).
    bool update(const std::vector<Put>& put, const std::vector<std::uint64_t>& removed);

    struct PutReading {
        StoredReading reading;
        std::string text;   // the document's words, searched by findInTexts
        std::string title;  // its title as now listed, searched by find
    };
    // Stores what was read of documents stored by update(), at once; false
    // when the store failed.
    bool putReadings(const std::vector<PutReading>& read);

    // Merges each word index into one segment, a step at a time, where at
    // least `mergeAfter` rows were written since the last merge: a search
    // reads a word's list in every segment, and a first start or a round
    // of reading leaves many. For quiet moments; stops early when
    // `cancelled`. False when the store failed.
    static constexpr std::size_t mergeAfter = 1000;
    bool mergeWordIndexes(const std::atomic<bool>* cancelled = nullptr);

    // The docIDs whose titles hold every word typed, and of them those
    // whose titles begin with the first word, each sorted; none when it holds no
    // word or the store cannot answer. Any number of threads at once.
    using Found = WordMatches;
    Found find(const Query& query) const;
    // The same for the words of the documents' texts.
    Found findInTexts(const Query& query) const;
    // A short passage of the document's text around the words typed, each
    // word found between U+0001 and U+0002; empty where the text does not
    // hold them.
    Passage passage(std::uint64_t docID, const Query& query) const;

    // One search's asking of the store, all of it from one state of the
    // store (one read transaction, taken and let go of once): as find,
    // findInTexts and passage each alone. For one thread; the store must
    // outlive it.
    class Reading;
    Reading reading() const;

    // Whether a search found the store damaged: the next update() makes it
    // anew, empty, and fails, so that everything is put in again.
    bool damaged() const { return damaged_; }

    // Whether the store holds every title it was last handed (an update()
    // committed, and nothing found damaged since), waiting up to `patience`
    // for it: a store that does not is never searched as if it held
    // nothing. Where not, `why` says what keeps it (as a page tells a
    // person; empty while it is only being filled).
    bool whole(std::chrono::milliseconds patience, std::string* why = nullptr) const;

    // Where the store is, temporary or not.
    const std::filesystem::path& path() const { return path_; }

    // What a copy holds beside the store, written into it or read from it
    // through its connection: empty, or why it could not be.
    using Beside = std::function<std::string(sqlite3* db)>;
    // Writes the store as it is now to `target`, a new file, whole and
    // compact, with what `add` writes into it in the same transaction:
    // empty, or why it could not. Beside searches, on any thread.
    std::string copyTo(const std::filesystem::path& target, const Beside& add) const;
    // Such a copy opened read-only, as it stands: never written nor made
    // anew, whole from the start; `read` reads what else it holds. None
    // where it cannot be used (copied in part, damaged, of another version,
    // not a store, or refused by `read`): `why` says why. `tell` hears of
    // damage a search finds later.
    static std::unique_ptr<LibraryStore> openCopy(
        const std::filesystem::path& path, std::string& why, const Beside& read,
        std::function<void(const std::string&)> tell = {});

  private:
    struct Copy {};
    LibraryStore(Copy, std::function<void(const std::string&)> tell);
    // A reader's connection and statements, each let go of with it.
    struct CloseConnection {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    struct FinalizeStatement {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    using OwnedStatement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;
    // The two ways of asking one word index.
    struct Queries {
        OwnedStatement collect;  // all at once, for a query of one word
        OwnedStatement select;   // a row at a time, for one of several
    };
    // Declared in the order they are made: the statements go before their
    // connection.
    struct Reader {
        std::unique_ptr<sqlite3, CloseConnection> db;
        Queries titles = {};
        Queries texts = {};
        OwnedStatement text;
        OwnedStatement passage;
        OwnedStatement begin;
        OwnedStatement end;
        unsigned generation = 0;
        bool prepared() const {
            return titles.collect && titles.select && texts.collect && texts.select && text &&
                   passage && begin && end;
        }
    };
    Found findIn(Reader& reader, Queries Reader::*index, const Query& query) const;
    Passage passageIn(Reader& reader, std::uint64_t docID, const Query& query) const;
    // At the path asked for, else in a temporary folder.
    void openSomewhere();
    bool open(const std::filesystem::path& path);
    bool openTemporary(const std::filesystem::path& beside);
    void close();
    void remake();
    // Commits the writer's transaction where `code` is SQLITE_OK, else
    // rolls it back; a damaged store is made anew, or where not
    // `remakeDamaged`, marked damaged. SQLITE_OK where it committed, else
    // what failed.
    int committed(int code, bool remakeDamaged);
    Reader reader() const;
    void giveBack(Reader reader) const;
    void say(const std::string& what) const;
    // `soon`: the store is being filled or made anew, and searches wait.
    void setWhole(bool whole, std::string why = {}, bool soon = true) const;
    // Marks the store damaged where a search of its present file (of
    // `generation`) failed for it.
    void readFailed(int code, unsigned generation) const;

    std::function<void(const std::string&)> tell_;
    std::function<void()> foundDamaged_;
    std::filesystem::path wanted_;
    std::filesystem::path path_;
    // What a reader opens: the path, or a copy's address that says it
    // never changes.
    std::string address_;
    bool copy_ = false;                      // read-only
    std::filesystem::path temporaryFolder_;  // removed at the end, when the store is there
    std::vector<StoredDocument> opened_;
    std::vector<StoredReading> readings_;
    std::mutex writing_;
    sqlite3* db_ = nullptr;     // the one that writes
    std::size_t unmerged_ = 0;  // rows written since the word indexes were merged
    mutable std::mutex readers_;
    mutable std::vector<Reader> idle_;
    mutable std::condition_variable givenBack_;  // a reader is idle again
    mutable bool readerKept_ = false;            // one was, and so stays open
    unsigned generation_ = 0;  // of the file readers open; a remade store is another
    bool usable_ = false;
    mutable std::atomic<bool> damaged_ = false;
    mutable std::mutex wholeness_;
    mutable std::condition_variable wholeChanged_;
    mutable bool whole_ = false;
    mutable bool wholeSoon_ = true;  // a first storing comes
    mutable std::string trouble_;
};

class LibraryStore::Reading {
  public:
    Reading(Reading&&) = default;
    Reading& operator=(Reading&&) = delete;
    ~Reading();

    Found titles(const Query& query) { return store_.findIn(reader_, &Reader::titles, query); }
    Found texts(const Query& query) { return store_.findIn(reader_, &Reader::texts, query); }
    Passage passage(std::uint64_t docID, const Query& query) {
        return store_.passageIn(reader_, docID, query);
    }

  private:
    friend class LibraryStore;
    explicit Reading(const LibraryStore& store);

    const LibraryStore& store_;
    Reader reader_;
};

}  // namespace osmerin::docsite
