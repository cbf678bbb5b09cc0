#include "docsite/library/folder_watch.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>

namespace osmerin::docsite {
namespace {

// What a change in a folder looks like: a name added, removed or renamed,
// a file written or its attributes changed, the folder itself gone.
constexpr std::uint32_t changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// File systems whose changes made elsewhere inotify never hears of.
bool isNetworkShare(int fd) {
    struct statfs info {};
    if (fstatfs(fd, &info) != 0) return true;
    constexpr long cifs = 0xFF534D42, smb2 = 0xFE534D42, fuse = 0x65735546;
    const long type = static_cast<long>(info.f_type);
    return type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == cifs || type == smb2 ||
           type == fuse;
}

}  // namespace

FolderWatch::FolderWatch()
    : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), complete_(inotify_) {}

void FolderWatch::add(const std::string& relative, const std::filesystem::path& path, int fd) {
    if (!complete_) return;
    const int watch =
        isNetworkShare(fd) ? -1 : inotify_add_watch(inotify_.get(), path.c_str(), changes);
    complete_ = watch >= 0;
    // The same folder again (moved here) keeps its descriptor, under its new path.
    if (complete_) folders_.insert_or_assign(watch, relative);
}

void FolderWatch::forget(const std::string& relative) {
    const std::string under = relative + "/";
    for (auto at = folders_.begin(); at != folders_.end();) {
        if (at->second == relative || at->second.starts_with(under)) {
            inotify_rm_watch(inotify_.get(), at->first);
            at = folders_.erase(at);
        } else {
            ++at;
        }
    }
}

void FolderWatch::note(const inotify_event& event, Changes& changes) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
        changes.whole = true;
        return;
    }
    const auto folder = folders_.find(event.wd);
    if (folder == folders_.end()) return;  // forgotten
    if ((event.mask & IN_IGNORED) != 0) {
        folders_.erase(folder);
        return;
    }
    if (event.len == 0) {
        // A folder itself: the library's own must be read again; any other
        // is a name in the folder that holds it, which hears of it too.
        if (folder->second.empty()) changes.whole = true;
        return;
    }
    changes.names.insert({folder->second, std::string(event.name, strnlen(event.name, event.len))});
}

bool FolderWatch::readChanges(Changes& changes) {
    alignas(inotify_event) char events[64 * 1024];
    bool any = false;
    for (ssize_t got; (got = read(inotify_.get(), events, sizeof events)) > 0;) {
        any = true;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            note(*event, changes);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return any;
}

}  // namespace osmerin::docsite
