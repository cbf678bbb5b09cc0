// A folder of standard documents served as the site's library, kept up to
// date in the background: watched, read again where it changed, its titles
// and texts stored, each new look published as an index of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "docsite/library/document_readings.h"
#include "docsite/library/documents.h"
#include "docsite/library/folder_reading.h"
#include "docsite/library/folder_watch.h"
#include "docsite/library/library_index.h"
#include "docsite/library/reading_pool.h"
#include "docsite/library/status_shelf.h"
#include "docsite/library/watcher_queue.h"
#include "docsite/reader/reader_process.h"
#include "docsite/store/library_store.h"

namespace osmerin::docsite {

// How a Library keeps its folder.
struct LibrarySettings {
    // How often a folder no watch hears is looked at.
    std::chrono::milliseconds interval = std::chrono::seconds(2);
    // Told of the first reading as soon as it ends, unless it was cancelled.
    std::function<void(const LibraryIndex&)> firstRead;
    // Where the store is kept (storePathFor); a temporary one when empty.
    std::filesystem::path store;
    // Hears what the store and the watcher did, a line at a time, as a log
    // would show it.
    std::function<void(const std::string&)> tell;
    // The reader of the documents' pages and its limits; pages are not read
    // where its program is empty and no `read` is given.
    ReaderSettings reader;
    // Reads a document's pages from its open file in place of the reader
    // program, where given: stops early once `cancelled` is set.
    std::function<ReadOutcome(int file, const std::atomic<bool>& cancelled)> read;
    // How many documents are read at once; 0 for one per core less one,
    // and at least one.
    unsigned readers = 0;
    // Where a snapshot of the index and its store is kept for replicas,
    // anew soon after each change; none where empty.
    std::filesystem::path snapshots;
};

// The folder's index, kept up to date in the background: indexed first
// right after construction, so that the site can listen meanwhile, then
// indexed anew when one of its folders changes, so that a search never
// waits for a rescan. Changes are heard of through inotify, and only what
// changed is read again; where it cannot hear them all (watches ran out, a
// network share), and while the folder cannot be read, it is looked at
// every `interval`, and read whole when it changed. A reading that could
// not finish replaces a whole one only while none has been made; either
// way it is tried again.
class Library : public DocumentSource {
  public:
    explicit Library(std::filesystem::path folder, LibrarySettings settings = {});
    ~Library() override;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The whole index, with the store it is searched in: before the first
    // indexing has finished, waits for it up to `patience`, and gives
    // nothing if it is still running then (or the library is stopping).
    std::shared_ptr<const LibraryDocuments> index(
        std::chrono::milliseconds patience = std::chrono::seconds(15)) const;
    std::shared_ptr<const Documents> documents(std::chrono::milliseconds patience) const override {
        return index(patience);
    }
    bool mayWait() const override { return true; }
    // The folder's own name, as a page may show it.
    std::string folderName() const override { return name_; }

    // How many indexes have been published so far.
    std::uint64_t generation() const;
    // Waits up to `patience` for an index after the `seen`th: the
    // generation then. What a test waits on, not on time.
    std::uint64_t nextGeneration(std::uint64_t seen, std::chrono::milliseconds patience) const;
    // Cancels a reading under way and ends every wait for the index; the
    // index is not looked at again.
    void stop();

  private:
    void watch();
    // Keeps the index fresh from `reading` until the folder must be read
    // whole again: false when stopping.
    bool followChanges(FolderReading& reading, FolderWatch& watch);
    // False when `fresh` was cut short and a whole reading stays.
    bool publish(std::shared_ptr<const LibraryIndex> fresh);
    // Puts the published index's documents in the store: what came, changed
    // and went since the last time.
    void store(const LibraryIndex& published);
    // When the store is to be tried again: it could not take the titles (a
    // full disk), or was found damaged. None while it is whole.
    std::optional<std::chrono::steady_clock::time_point> storeDue() const;
    // The published index put in the store again: after the store was found
    // damaged, all of it, into the store made anew.
    void storeAgain();

    // Reading the documents' pages, behind the index.
    std::optional<ReadOutcome> read(const ReadingJob& job);
    void askForReadings(const LibraryIndex& published);
    // A status list kept in Excel, read in the reader.
    SheetOutcome readSheet(int file) const;
    // What the documents' pages said, for an index to list; none where
    // they are not read.
    DocumentReadings* readingsListed();
    // Stores and publishes the readings that came back.
    void takeReadings(const FolderReading& reading);
    // A snapshot is due soon: the store took a change.
    void snapshotChanged();
    // Writes a snapshot of `reading` as published, with its store.
    void writeSnapshot(const FolderReading& reading);

    std::filesystem::path folder_;
    std::string name_;
    LibrarySettings settings_;
    mutable std::mutex mutex_;
    mutable std::condition_variable indexed_;
    std::shared_ptr<const LibraryDocuments> index_;
    std::uint64_t generation_ = 0;  // of index_
    bool keptWhole_ = false;        // over a reading cut short since
    bool stop_ = false;
    std::atomic<bool> cancelled_ = false;  // the same, for a reading under way
    WatcherQueue queue_;
    // The watcher's alone, from its first reading on.
    std::shared_ptr<LibraryStore> store_;
    std::vector<StoredDocument> stored_;  // what the store holds, by docID
    bool storedOnce_ = false;
    std::chrono::steady_clock::time_point lastStored_{};
    DocumentReadings readings_;
    StatusShelf shelf_;
    std::unique_ptr<ReadingPool> pool_;  // none where pages are not read
    // When the next snapshot is due: none while nothing changed since.
    std::optional<std::chrono::steady_clock::time_point> snapshotDue_;
    std::chrono::steady_clock::time_point lastSnapshot_{};  // when the last one was written
    std::chrono::steady_clock::duration snapshotGap_{};     // kept between two
    bool snapshotFailed_ = false;                           // said once while it lasts
    std::thread watcher_;
};

}  // namespace osmerin::docsite
