// Tells of changes in a folder's tree through inotify, so that an idle site
// costs nothing; where it cannot see them all (watches ran out, a network
// share that inotify never hears from), the caller looks for itself.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "docsite/library/file_descriptor.h"

namespace osmerin::docsite {

class FolderWatch {
  public:
    FolderWatch();

    // Watches one folder (not what it holds). A folder on a network share,
    // or one more than the system allows, leaves the watch incomplete.
    void add(const std::string& path, int fd);
    // Whether every folder added is watched, so that no change goes unseen.
    bool complete() const { return complete_; }

    // Waits until something changed in a watched folder and the changes
    // have settled; false when `stop` was set first.
    bool waitForChange(const std::atomic<bool>& stop);

  private:
    bool pending(std::chrono::milliseconds within);

    FileDescriptor inotify_;
    bool complete_;
};

}  // namespace osmerin::docsite
