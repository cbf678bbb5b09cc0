// What the site serves, as its pages ask for it: the sample catalogue, or
// the documents of a person's folder as last read. Both answer through
// Documents, so that the pages need not know which.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/editions/editions.h"
#include "docsite/library/file_descriptor.h"
#include "docsite/names/query.h"

namespace osmerin::docsite {

// A document as the site lists it: one of the catalogue's samples, or a
// file of a person's folder.
struct ListedDocument {
    std::string docID;   // decimal digits, in the links to it
    std::string number;  // e.g. "GB/T 1.1-2020"
    std::string title;
    // A library document's file as the index last saw it.
    std::optional<std::uintmax_t> bytes = std::nullopt;
    std::optional<std::time_t> modified = std::nullopt;
    bool sample = false;  // one of the catalogue's, not a real document
    // How a search found it: by its number, as its number under a kindred
    // code (GB/T for GB), or by the words of its title or of its text.
    enum class FoundBy { none, number, kin, title, text };
    FoundBy foundBy = FoundBy::none;
    // The part of its number the search matched, to mark; none where it
    // was found otherwise, or the match is empty.
    std::optional<Match> marked = std::nullopt;
    // Found by the words of its text: a passage of it with each word found
    // between U+0001 and U+0002, where one is shown, and the page it stands
    // on (0 where that is not known).
    std::string passage = {};
    std::size_t passagePage = 0;
    bool titleByOcr = false;  // its title was read from a scan of its cover
    // Its edition's status, where one is known.
    std::optional<EditionStatus> status = std::nullopt;
    // Where another listed document reads the same (number and title): its
    // folder, or in one folder its file's name, so that each tells itself
    // apart. Empty otherwise.
    std::string apart = {};
    // A library document's path in the folder, as its file system has it.
    std::string path = {};
};

// A folder's file, opened for reading.
struct OpenDocument {
    FileDescriptor file;
    struct stat status;  // of the open file
    std::filesystem::path path;
    std::string number;
    std::string relative = {};  // its path in the folder
};

// What a download gives: a folder's file, or the few lines the site writes
// for a sample.
struct DocumentFile {
    std::optional<OpenDocument> open;
    std::string written;
};

// A file of the folder that is not served, and why.
struct SkippedFile {
    enum Why { unreadable, notDocument, hidden, outside };
    std::string path;  // in the folder, as UTF-8 text
    Why why;
    int error = 0;  // errno, for unreadable
};

// A document whose pages could not be read, and why.
struct UnreadDocument {
    std::string path;  // in the folder, as UTF-8 text
    std::string failure;
};

// How far the reading of the documents' pages has come.
struct ReadingProgress {
    std::size_t read = 0;      // or found unreadable
    std::size_t readable = 0;  // of a format that is read
};

class Documents {
  public:
    virtual ~Documents() = default;

    // The documents whose number `query` matches (none for a blank query),
    // in the order of their numbers, then those that match it under a
    // kindred code (queryKeys), likewise, then those whose titles hold its
    // words (where titles are searched), then those whose texts do (where
    // texts are read): how many, and `count` of them from `first`.
    struct Found {
        std::size_t total = 0;
        std::size_t byTitle = 0;  // of the total, found by the words of their titles
        std::size_t byText = 0;   // and by those of their texts
        std::vector<ListedDocument> shown;
    };
    virtual Found search(const Query& query, std::size_t first, std::size_t count) const = 0;
    virtual std::optional<ListedDocument> find(std::string_view docID) const = 0;
    virtual std::optional<DocumentFile> file(std::string_view docID) const = 0;
    virtual std::size_t size() const = 0;

    // What is not served, and why; none for the samples.
    virtual const std::vector<SkippedFile>& skipped() const = 0;
    // Why the documents could not be read whole; empty when they were. No
    // search is answered from documents with a problem.
    virtual const std::string& problem() const = 0;

    // Whether a search can be answered whole, waiting up to `patience`;
    // where not, `why` says what keeps it (empty while it is only being
    // made). The samples always can.
    virtual bool searchable(std::chrono::milliseconds, std::string&) const { return true; }

    // Which edition of each standard is in force; none for the samples.
    virtual const Editions* editions() const { return nullptr; }

    // Where the documents' pages are read: how far that has come, and
    // which could not be read. Nothing for the samples.
    virtual ReadingProgress readingProgress() const { return {}; }
    virtual const std::vector<UnreadDocument>& unread() const {
        static const std::vector<UnreadDocument> none;
        return none;
    }
};

// The snapshot a replica serves, and a newer one it could not serve.
struct ServedSnapshot {
    std::string name = {};     // empty until one is served
    std::time_t made = 0;      // when the indexing site made it
    std::string refused = {};  // a newer one's name, where one could not be served
    std::string why = {};      // and why
};

// Where the site's documents come from: the catalogue of samples, a folder
// kept up to date, or a snapshot of one.
class DocumentSource {
  public:
    virtual ~DocumentSource() = default;
    // The documents now, waiting up to `patience` for a first reading;
    // none while it goes on.
    virtual std::shared_ptr<const Documents> documents(
        std::chrono::milliseconds patience) const = 0;
    // Whether an answer from them may wait or take long: then it is made
    // away from the server's threads.
    virtual bool mayWait() const { return false; }
    // The folder's own name, as a page may show it; empty for the samples.
    virtual std::string folderName() const { return {}; }
    // What a replica serves; none where the documents are no snapshot.
    virtual std::optional<ServedSnapshot> snapshot() const { return std::nullopt; }
};

}  // namespace osmerin::docsite
