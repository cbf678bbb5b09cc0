// What a walk of a folder found, kept by folder and name so that a change
// is read on its own, not with the whole folder again.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docsite/library/documents.h"
#include "docsite/library/file_descriptor.h"
#include "docsite/library/folder_watch.h"
#include "docsite/store/library_store.h"

namespace osmerin::docsite {

// A document as its name and file were read: never changed once made, and
// shared by the reading and each index made from it, so that a change
// costs no copy of the others.
struct DocumentRecord {
    std::string relative;  // its path in the folder
    std::string number;    // as readStandardName reads the name
    std::string title;
    std::string key;              // the number as searches compare it (numberKey)
    std::uint8_t codeLength = 0;  // how much of the key is its code
    // Another number the document is found by (its cover's, where the name
    // gives another), as a key; empty when none.
    std::string otherKey = {};
    bool titleByOcr = false;  // the title was read from a picture of the cover
    // The file as last seen: its size within, and its time of change in
    // seconds as pages show it.
    FileIdentity identity;
    std::time_t modified = 0;
};

class FolderReading {
  public:
    // What one name in a folder is.
    struct Entry {
        enum Kind { document, folder, skipped };
        Kind kind = skipped;
        SkippedFile::Why why = SkippedFile::notDocument;
        int error = 0;  // errno, for an unreadable file or folder
        std::shared_ptr<const DocumentRecord> record = {};  // for a document
    };
    struct Folder {
        timespec modified{};
        // In the order the folder lists them: a change looks one up.
        std::vector<std::pair<std::string, Entry>> entries;
        std::vector<std::pair<std::string, Entry>>::iterator find(std::string_view name);
    };

    // Reads the regular files under `folder`, recursively; stops, with a
    // problem, once `cancelled` is set. Each folder read is added to `watch`.
    FolderReading(const std::filesystem::path& folder, const std::atomic<bool>* cancelled,
                  FolderWatch* watch);
    // A reading another walk made, of the folder at `folder`, which is
    // opened to find its files from and never walked.
    FolderReading(const std::filesystem::path& folder, std::map<std::string, Folder> folders);

    // Looks again at `name` in the folder at `relative` ("" for the folder
    // itself) after it was added, removed, renamed or written: a folder with
    // all it holds, a file alone.
    void reread(const std::string& relative, const std::string& name,
                const std::atomic<bool>* cancelled, FolderWatch* watch);

    // Whether a folder read has changed since, or the folder moved, for
    // where no watch tells.
    bool changedOnDisk(const std::filesystem::path& folder) const;
    // Whether `folder` (through any link) is no longer the folder read: gone,
    // moved away or another in its place. No watch tells of a folder removed
    // while it is held open, as the reading holds it.
    bool replaced(const std::filesystem::path& folder) const;

    // Each folder read, by its path in the folder ("" for the folder itself).
    const std::map<std::string, Folder>& folders() const { return folders_; }
    const std::filesystem::path& root() const { return root_; }
    const std::shared_ptr<const FileDescriptor>& rootFd() const { return rootFd_; }
    // Why the folder could not be read whole; empty when it was.
    const std::string& problem() const { return problem_; }
    // The reading met a passing trouble (out of descriptors or memory, an
    // I/O error) or was cancelled, rather than a folder gone or closed.
    bool cutShort() const { return cutShort_; }

  private:
    // Opens the folder: false, with a problem, where it cannot be.
    bool openRoot(const std::filesystem::path& folder);
    void walk(const std::string& relative, const std::atomic<bool>* cancelled, FolderWatch* watch);
    void forget(const std::string& relative, FolderWatch* watch);
    void stop(std::string problem, bool cutShort);

    std::filesystem::path root_;                    // the folder, as its canonical path
    std::shared_ptr<const FileDescriptor> rootFd_;  // and opened, to find its files from it
    std::pair<dev_t, ino_t> rootIdentity_{};        // of what was opened
    std::map<std::string, Folder> folders_;
    std::string problem_;
    bool cutShort_ = false;
};

// A file's identity as the store keeps it, from its status.
FileIdentity identityOf(const struct stat& status);

// The file at `relative` in the folder open as `folder`, for reading: the
// kernel keeps the walk inside the folder and follows no link (nor /proc's
// magic ones), whatever was swapped in since the folder was read. Never
// waits on the file.
FileDescriptor openBeneath(int folder, const std::string& relative);

// The path in the library's folder of `name` in the folder at `folder`.
std::string pathIn(const std::string& folder, std::string_view name);

// Why a file or folder could not be read, as a page tells a person.
std::string reasonText(int error);

}  // namespace osmerin::docsite
