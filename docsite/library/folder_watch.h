// Tells of changes in a folder's tree through inotify, so that an idle site
// costs nothing and a change is read on its own; where it cannot see them
// all (watches ran out, a network share that inotify never hears from),
// the caller looks for itself.
#pragma once

#include <sys/inotify.h>

#include <compare>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>

#include "docsite/library/file_descriptor.h"

namespace osmerin::docsite {

class FolderWatch {
  public:
    FolderWatch();

    // Watches one folder (not what it holds), known by its path in the
    // library's folder ("" for the folder itself). A folder on a network
    // share, or one more than the system allows, leaves the watch incomplete.
    void add(const std::string& relative, const std::filesystem::path& path, int fd);
    // No longer watches the folder at `relative` or any under it (gone or moved).
    void forget(const std::string& relative);
    // Whether every folder added is watched, so that no change goes unseen.
    bool complete() const { return complete_; }

    // A name in a folder that was added, removed, renamed or written.
    struct Change {
        std::string folder;  // its path in the library's folder
        std::string name;
        auto operator<=>(const Change&) const = default;
    };
    struct Changes {
        std::set<Change> names;
        // The library's folder itself went, moved or changed, or changes
        // were lost: it must be read again whole.
        bool whole = false;
    };
    // The inotify descriptor, readable when a change came: polled by the
    // one who waits for changes.
    int fd() const { return inotify_.get(); }
    // Adds what changed since the last look to `changes`, without waiting:
    // false when nothing did.
    bool readChanges(Changes& changes);

  private:
    void note(const inotify_event& event, Changes& changes);

    FileDescriptor inotify_;
    bool complete_;
    std::unordered_map<int, std::string> folders_;  // by watch descriptor
};

}  // namespace osmerin::docsite
