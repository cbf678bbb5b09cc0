// One look at a folder of standard documents: each file whose name starts
// with a standard number is a document, found by that number and
// downloaded as the file itself.
#pragma once

#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docsite/editions/editions.h"
#include "docsite/library/document_readings.h"
#include "docsite/library/documents.h"
#include "docsite/library/file_descriptor.h"
#include "docsite/library/folder_reading.h"
#include "docsite/library/folder_watch.h"
#include "docsite/names/query.h"
#include "docsite/store/library_store.h"

namespace osmerin::docsite {

// One look at the folder. It never changes once made, and holds no store:
// a search is handed the store its titles and texts are searched in.
class LibraryIndex {
  public:
    using Found = Documents::Found;
    LibraryIndex() = default;
    // The documents of a reading, in the order of their numbers, listed
    // with what `readings` found on their pages, where given (which keeps
    // each listing it makes for the next index), and the status of each
    // edition from them and the folder's status `lists`, which are not
    // named as skipped.
    explicit LibraryIndex(const FolderReading& reading, DocumentReadings* readings = nullptr,
                          Editions::Lists lists = {});

    // In the order of their numbers (numberOrder), copies of one number by
    // path, each with its file's size and time of change as the index last
    // saw them; then those whose titles and texts hold its words in `words`,
    // where given.
    Found search(const Query& query, std::size_t first, std::size_t count,
                 const LibraryStore* words = nullptr) const;
    std::optional<ListedDocument> find(std::string_view docID) const;
    // The document's file, opened as open() does.
    std::optional<DocumentFile> file(std::string_view docID) const;

    // The document with this docID, its file opened for reading: only a
    // regular file inside the folder and not hidden in it (a link may lead
    // there from inside it). Never waits on the file: a FIFO or device
    // swapped in under the name is refused.
    std::optional<OpenDocument> open(std::string_view docID) const;

    std::size_t size() const { return documents_.size(); }

    // What the folder holds that is not served, and why.
    using Skipped = SkippedFile;
    const std::vector<Skipped>& skipped() const { return skipped_; }
    std::size_t skipped(Skipped::Why why) const;

    // Why the folder could not be read whole (it is gone, cannot be opened,
    // the walk ran out of descriptors or memory, or was cancelled); empty
    // when it was.
    const std::string& problem() const { return problem_; }

    // Which edition of each standard is in force.
    const Editions& editions() const { return editions_; }

    ReadingProgress readingProgress() const { return progress_; }
    const std::vector<UnreadDocument>& unread() const { return unread_; }
    // A walk cut short: it never replaces a whole reading.
    bool cutShort() const { return cutShort_; }

    struct Document {
        std::uint64_t docID;
        std::shared_ptr<const DocumentRecord> record;
        std::string apart = {};  // as ListedDocument has it
    };
    // In the order of their numbers.
    const std::vector<Document>& documents() const { return documents_; }
    // Each document in docID order.
    template <typename Each>
    void forEachByDocID(Each&& each) const {
        for (const ByDocID& place : byDocID_) each(documents_[place.at]);
    }
    const Document* documentWithDocID(std::uint64_t docID) const;

  private:
    const Document* documentWithDocID(std::string_view docID) const;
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
    ListedDocument listed(const Document& document, Date today) const;
    // `covers`: what documents' covers say, by docID.
    void knowEditions(Editions::Lists lists,
                      const std::unordered_map<std::uint64_t, const EditionFacts*>& covers);

    std::filesystem::path root_;                    // the folder, as its canonical path
    std::shared_ptr<const FileDescriptor> rootFd_;  // and opened, to find its files from it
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
    bool cutShort_ = false;
    ReadingProgress progress_;
    std::vector<UnreadDocument> unread_;
    Editions editions_;
};

// An index as the site serves it, with the store its words are searched in.
class LibraryDocuments : public Documents {
  public:
    LibraryDocuments(std::shared_ptr<const LibraryIndex> index,
                     std::shared_ptr<const LibraryStore> store)
        : index_(std::move(index)), store_(std::move(store)) {}

    const LibraryIndex& index() const { return *index_; }

    Found search(const Query& query, std::size_t first, std::size_t count) const override {
        return index_->search(query, first, count, store_.get());
    }
    const Editions* editions() const override { return &index_->editions(); }
    std::optional<ListedDocument> find(std::string_view docID) const override {
        return index_->find(docID);
    }
    std::optional<DocumentFile> file(std::string_view docID) const override {
        return index_->file(docID);
    }
    std::optional<OpenDocument> open(std::string_view docID) const { return index_->open(docID); }
    std::size_t size() const override { return index_->size(); }
    const std::vector<SkippedFile>& skipped() const override { return index_->skipped(); }
    std::size_t skipped(SkippedFile::Why why) const { return index_->skipped(why); }
    const std::string& problem() const override { return index_->problem(); }
    // Not while the store lacks titles: it never answers as if nothing
    // matched.
    bool searchable(std::chrono::milliseconds patience, std::string& why) const override {
        return store_ == nullptr || store_->whole(patience, &why);
    }
    ReadingProgress readingProgress() const override { return index_->readingProgress(); }
    const std::vector<UnreadDocument>& unread() const override { return index_->unread(); }

  private:
    std::shared_ptr<const LibraryIndex> index_;
    std::shared_ptr<const LibraryStore> store_;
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

}  // namespace osmerin::docsite
