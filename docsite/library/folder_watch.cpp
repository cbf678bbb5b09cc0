#include "docsite/library/folder_watch.h"

#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace osmerin::docsite {
namespace {

using namespace std::chrono_literals;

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

void FolderWatch::add(const std::string& path, int fd) {
    if (!complete_) return;
    complete_ =
        !isNetworkShare(fd) && inotify_add_watch(inotify_.get(), path.c_str(), changes) >= 0;
}

bool FolderWatch::pending(std::chrono::milliseconds within) {
    pollfd ready{inotify_.get(), POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(within.count())) <= 0) return false;
    alignas(inotify_event) char events[16 * 1024];
    while (read(inotify_.get(), events, sizeof events) > 0) {
    }
    return true;
}

bool FolderWatch::waitForChange(const std::atomic<bool>& stop) {
    // Looked at a few times a second for `stop`; asleep otherwise.
    while (!pending(250ms))
        if (stop) return false;
    // A copy of many files is one change: read again once it is quiet.
    for (int i = 0; i < 20 && pending(100ms);) ++i;
    return !stop;
}

}  // namespace osmerin::docsite
