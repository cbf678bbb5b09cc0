// A folder of standard documents served as the site's library: each file
// whose name starts with a standard number is a document, found by that
// number and downloaded as the file itself.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "docsite/library/document_readings.h"
#include "docsite/library/documents.h"
#include "docsite/library/file_descriptor.h"
#include "docsite/library/folder_reading.h"
#include "docsite/library/folder_watch.h"
#include "docsite/names/standard_number.h"
#include "docsite/reader/reader_process.h"
#include "docsite/store/library_store.h"

namespace osmerin::docsite {

// One look at the folder.
class LibraryIndex : public Documents {
  public:
    LibraryIndex() = default;
    // The documents of a reading, in the order of their numbers; their
    // titles and texts searched in `store`, where given; listed with what
    // `readings` found on their pages, where given.
    explicit LibraryIndex(const FolderReading& reading,
                          std::shared_ptr<const LibraryStore> store = nullptr,
                          const DocumentReadings* readings = nullptr);

    // In the order of their numbers (numberOrder), copies of one number by
    // path, each with its file's size and time of change as the index last
    // saw them.
    Found search(std::string_view query, std::size_t first, std::size_t count) const override;
    std::optional<ListedDocument> find(std::string_view docID) const override;
    // The document's file, opened as open() does.
    std::optional<DocumentFile> file(std::string_view docID) const override;

    // The document with this docID, its file opened for reading: only a
    // regular file inside the folder and not hidden in it (a link may lead
    // there from inside it). Never waits on the file: a FIFO or device
    // swapped in under the name is refused.
    std::optional<OpenDocument> open(std::string_view docID) const;

    std::size_t size() const override { return documents_.size(); }

    // What the folder holds that is not served, and why.
    using Skipped = SkippedFile;
    const std::vector<Skipped>& skipped() const override { return skipped_; }
    std::size_t skipped(Skipped::Why why) const;

    // Why the folder could not be read whole (it is gone, cannot be opened,
    // the walk ran out of descriptors or memory, or was cancelled); empty
    // when it was.
    const std::string& problem() const override { return problem_; }
    // Not while the store lacks titles: it never answers as if nothing
    // matched.
    bool searchable(std::chrono::milliseconds patience, std::string& why) const override {
        return store_ == nullptr || store_->whole(patience, &why);
    }

    ReadingProgress readingProgress() const override { return progress_; }
    const std::vector<UnreadDocument>& unread() const override { return unread_; }

  private:
    friend class Library;

    struct Document {
        std::uint64_t docID;
        std::shared_ptr<const DocumentRecord> record;
        std::string apart = {};  // as ListedDocument has it
    };
    const Document* documentWithDocID(std::string_view docID) const;
    const Document* documentWithDocID(std::uint64_t docID) const;
    // The documents `matched` (by the words of their titles or texts) whose
    // numbers hold none of `numberKeys` (those listed by number) and that
    // are not `listed` already (sorted), as they are listed: one whose
    // text starts with the first word first, then the newest; in that order
    // only as far as the first `ordered`, the rest only counted.
    std::vector<std::size_t> foundByWords(const WordMatches& matched,
                                          const std::vector<std::string>& numberKeys,
                                          const std::vector<std::uint64_t>& listed,
                                          std::size_t ordered) const;
    FileDescriptor openBeneath(const std::string& relative) const;
    void giveDocIDs();
    // Gives each of the documents that read the same what tells it apart.
    void tellApart();
    void listInOrder();
    ListedDocument listed(const Document& document) const;

    std::filesystem::path root_;                    // the folder, as its canonical path
    std::shared_ptr<const FileDescriptor> rootFd_;  // and opened, to find its files from it
    std::shared_ptr<const LibraryStore> store_;
    std::vector<Document> documents_;  // in the order of their numbers (numberOrder), then path
    // Each document's number as searches compare it, one after another in
    // one string, each ended by a NUL, so that a search is one pass over it.
    std::string searchKeys_;
    std::vector<std::size_t> keyEnds_;  // where each document's number ends
    std::bitset<256> keyBytes_;         // the bytes that stand in any number
    // Each document by its docID, sorted, with its time of change: a broad
    // title search orders tens of thousands by it, in docID order, and
    // finds it here rather than all over the heap.
    struct ByDocID {
        std::uint64_t docID;
        std::size_t at;  // in documents_
        std::time_t modified;
        bool operator<(const ByDocID& other) const { return docID < other.docID; }
    };
    std::vector<ByDocID> byDocID_;
    std::vector<Skipped> skipped_;
    std::string problem_;
    bool cutShort_ = false;  // as the reading's
    ReadingProgress progress_;
    std::vector<UnreadDocument> unread_;
};

// Indexes the regular files under `folder`, recursively. Hidden files and
// folders are skipped, and so are symbolic links that lead outside it or
// into a hidden file or folder in it, and files it may not read; each is
// named in skipped(). A document's docID is decimal digits made from its path
// in the folder, so it stays the same across restarts and whatever else is
// added or removed. Stops, with a problem, once `cancelled` is set. Each
// folder read is added to `watch`, when given.
LibraryIndex indexFolder(const std::filesystem::path& folder,
                         const std::atomic<bool>* cancelled = nullptr,
                         FolderWatch* watch = nullptr);

// How a Library keeps its folder.
struct LibrarySettings {
    // How often a folder no watch hears is looked at.
    std::chrono::milliseconds interval = std::chrono::seconds(2);
    // Told of the first reading as soon as it ends, unless it was cancelled.
    std::function<void(const LibraryIndex&)> firstRead;
    // Where the store is kept (storePathFor); a temporary one when empty.
    std::filesystem::path store;
    // Hears what the store did, a line at a time, as a log would show it.
    std::function<void(const std::string&)> tell;
    // The reader of the documents' pages and its limits; pages are not read
    // where its program is empty.
    ReaderSettings reader;
    // How many documents are read at once; 0 for one per core less one,
    // and at least one.
    unsigned readers = 0;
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
class Library {
  public:
    explicit Library(std::filesystem::path folder, LibrarySettings settings = {});
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The whole index: before the first indexing has finished, waits for it
    // up to `patience`, and gives nothing if it is still running then (or
    // the library is stopping).
    std::shared_ptr<const LibraryIndex> index(
        std::chrono::milliseconds patience = std::chrono::seconds(15)) const;
    // How many indexes have been published so far.
    std::uint64_t generation() const;
    // Waits up to `patience` for an index after the `seen`th: the
    // generation then. What a test waits on, not on time.
    std::uint64_t nextGeneration(std::uint64_t seen, std::chrono::milliseconds patience) const;
    // Cancels a reading under way and ends every wait for the index; the
    // index is not looked at again.
    void stop();
    // The folder's own name, as a page may show it.
    const std::string& folderName() const { return name_; }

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
    // The published index put in the store again: after the store was found
    // damaged, all of it, into the store made anew.
    void storeAgain();

    // Reading the documents' pages, behind the index: the watcher hands
    // the documents not yet read to the readers, and takes back what they
    // read, storing it and publishing it with the index.
    struct ReadingJob {
        std::uint64_t docID;
        FileIdentity identity;
    };
    struct ReadDone {
        ReadingJob job;
        ReadOutcome outcome;
    };
    void queueReadings(const LibraryIndex& published);
    void readDocuments();
    std::optional<ReadOutcome> read(const ReadingJob& job);
    // What the documents' pages said, for an index to list; none where
    // they are not read.
    const DocumentReadings* readingsListed() const;
    // Whether readings wait to be taken, and it is time for them.
    bool readingsDue() const;
    // Stores and publishes the readings that came back: false when none had.
    bool takeReadings(const FolderReading& reading);

    std::filesystem::path folder_;
    std::string name_;
    LibrarySettings settings_;
    mutable std::mutex mutex_;
    mutable std::condition_variable indexed_;
    std::shared_ptr<const LibraryIndex> index_;
    std::uint64_t generation_ = 0;  // of index_
    std::condition_variable stopping_;
    bool stop_ = false;
    std::atomic<bool> cancelled_ = false;  // the same, for a reading under way
    // Both the watcher's alone, from its first reading on.
    std::shared_ptr<LibraryStore> store_;
    std::vector<StoredDocument> stored_;  // what the store holds, by docID
    bool storedOnce_ = false;
    std::chrono::steady_clock::time_point lastStored_{};
    DocumentReadings readings_;
    // Shared by the watcher and the readers.
    mutable std::mutex reading_;
    std::condition_variable readingWork_;
    std::deque<ReadingJob> queue_;
    std::unordered_set<std::uint64_t> beingRead_;
    std::vector<ReadDone> arrived_;
    std::chrono::steady_clock::time_point lastTaken_{};
    bool readerBroken_ = false;  // the reader cannot be started: none is
    std::vector<std::thread> readers_;
    std::thread watcher_;
};

}  // namespace osmerin::docsite
