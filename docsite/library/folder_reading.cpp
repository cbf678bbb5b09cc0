#include "docsite/library/folder_reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "docsite/names/standard_number.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;
namespace {

using Entry = FolderReading::Entry;

// Errors after which no walk can go on: it would miss folders it cannot tell.
bool stopsTheWalk(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EIO;
}

std::string describe(const std::string& what, int error) {
    return what + "：" + reasonText(error);
}

FileDescriptor openFolder(int rootFd, const std::string& relative) {
    return FileDescriptor(openat(rootFd, relative.empty() ? "." : relative.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

struct FolderStream {
    DIR* dir;
    ~FolderStream() {
        if (dir != nullptr) closedir(dir);
    }
};

// A directory entry's type where the file system does not give it.
unsigned char entryType(mode_t mode) {
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISLNK(mode)) return DT_LNK;
    if (S_ISREG(mode)) return DT_REG;
    return DT_UNKNOWN;
}

// Whether a canonical path lies inside the folder, and nothing on the way
// from the folder to it is hidden.
bool isServable(const fs::path& folder, const fs::path& path) {
    auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    if (end != folder.end() || at == path.end()) return false;
    return std::none_of(at, path.end(),
                        [](const fs::path& part) { return part.native().starts_with('.'); });
}

// What `name` (at `path`) in the folder open as `fd` is: a document, a
// folder to walk, or skipped and why; nothing when it is gone or no part of
// the folder of its own (a link to a folder, which is walked where it is).
std::optional<Entry> look(const fs::path& root, int fd, const std::string& path, const char* name,
                          unsigned char type, uid_t self) {
    Entry entry;
    if (name[0] == '.') {
        entry.why = SkippedFile::hidden;  // with all it holds
        return entry;
    }
    struct stat status {};
    bool statted = false;
    if (type == DT_UNKNOWN) {
        if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        type = entryType(status.st_mode);
        statted = true;
    }
    if (type == DT_DIR) {
        entry.kind = Entry::folder;
        return entry;
    }
    if (type == DT_LNK) {
        std::error_code error;
        const fs::path target = fs::canonical(root / path, error);
        if (error || !isServable(root, target)) {
            entry.why = SkippedFile::outside;
            return entry;
        }
        if (fstatat(fd, name, &status, 0) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    } else if (type != DT_REG) {
        return entry;  // a device, a pipe
    } else if (!statted && fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;  // gone meanwhile
    }
    // Its size and time of change are kept for the pages (fresh by the
    // watch, which hears of every write). A file of the site's own account
    // (`self`) that its owner may read needs no asking the kernel, which is
    // most of a large folder's walk; any other is asked.
    const bool ownReadable = status.st_uid == self && (status.st_mode & S_IRUSR) != 0;
    if (!ownReadable && faccessat(fd, name, R_OK, AT_EACCESS) != 0) {
        entry.why = SkippedFile::unreadable;
        entry.error = errno;
        return entry;
    }
    auto named = readDocumentName(utf8OrGb18030Text(name));
    if (!named) return entry;
    entry.kind = Entry::document;
    std::string key = numberKey(named->number);
    const std::uint8_t code = codeLength(named->number);
    entry.record =
        std::make_shared<const DocumentRecord>(DocumentRecord{.relative = path,
                                                              .number = std::move(named->number),
                                                              .title = std::move(named->title),
                                                              .key = std::move(key),
                                                              .codeLength = code,
                                                              .identity = identityOf(status),
                                                              .modified = status.st_mtim.tv_sec});
    return entry;
}

}  // namespace

FileIdentity identityOf(const struct stat& status) {
    return {.device = static_cast<std::uint64_t>(status.st_dev),
            .inode = static_cast<std::uint64_t>(status.st_ino),
            .bytes = static_cast<std::uint64_t>(status.st_size),
            .modifiedNs = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
}

FileDescriptor openBeneath(int folder, const std::string& relative) {
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return FileDescriptor(
        static_cast<int>(syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how)));
}

std::string pathIn(const std::string& folder, std::string_view name) {
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

std::string reasonText(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "没有读取权限";
        case ENOENT:
            return "不存在";
        case ENOTDIR:
            return "不是文件夹";
        case EMFILE:
        case ENFILE:
            return "同时打开的文件过多";
        case ENOMEM:
            return "内存不足";
        case EIO:
            return "读写出错";
        default:
            return std::generic_category().message(error);
    }
}

std::vector<std::pair<std::string, Entry>>::iterator FolderReading::Folder::find(
    std::string_view name) {
    return std::find_if(entries.begin(), entries.end(),
                        [name](const auto& entry) { return entry.first == name; });
}

FolderReading::FolderReading(const fs::path& folder, const std::atomic<bool>* cancelled,
                             FolderWatch* watch) {
    if (openRoot(folder)) walk("", cancelled, watch);
}

FolderReading::FolderReading(const fs::path& folder, std::map<std::string, Folder> folders) {
    if (openRoot(folder)) folders_ = std::move(folders);
}

bool FolderReading::openRoot(const fs::path& folder) {
    std::error_code error;
    root_ = fs::canonical(folder, error);
    if (error) {
        stop(describe("无法打开文件夹", error.value()), false);
        return false;
    }
    FileDescriptor rootFd(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd) {
        const int cause = errno;
        stop(describe("无法打开文件夹", cause), stopsTheWalk(cause));
        return false;
    }
    struct stat opened {};
    if (fstat(rootFd.get(), &opened) == 0) rootIdentity_ = {opened.st_dev, opened.st_ino};
    rootFd_ = std::make_shared<const FileDescriptor>(std::move(rootFd));
    return true;
}

void FolderReading::stop(std::string problem, bool cutShort) {
    problem_ = std::move(problem);
    cutShort_ = cutShort;
}

void FolderReading::walk(const std::string& top, const std::atomic<bool>* cancelled,
                         FolderWatch* watch) {
    // One open folder at a time, from the folder's own descriptor, so that a
    // deep tree takes no more descriptors than a flat one.
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        FileDescriptor opened = openFolder(rootFd_->get(), relative);
        if (!opened) {
            const int cause = errno;
            if (relative.empty() || stopsTheWalk(cause))
                return stop(describe(relative.empty() ? "无法读取文件夹" : "读取中断", cause),
                            stopsTheWalk(cause));
            // The entry that named it in its folder.
            const std::size_t slash = relative.rfind('/');
            auto& named = folders_[slash == std::string::npos ? "" : relative.substr(0, slash)];
            const auto entry = named.find(relative.substr(slash + 1));
            if (entry == named.entries.end()) continue;
            if (cause == ENOENT || cause == ENOTDIR || cause == ELOOP) {
                named.entries.erase(entry);  // gone or replaced since it was listed
            } else {
                entry->second = Entry{};
                entry->second.why = SkippedFile::unreadable;
                entry->second.error = cause;
            }
            continue;
        }
        Folder& folder = folders_[relative];
        struct stat status {};
        fstat(opened.get(), &status);
        folder.modified = status.st_mtim;
        if (watch != nullptr)
            watch->add(relative, relative.empty() ? root_ : root_ / relative, opened.get());
        const FolderStream stream{fdopendir(opened.get())};
        if (stream.dir == nullptr) return stop(describe("读取中断", errno), true);
        const int fd = opened.release();  // the stream's now
        const uid_t self = geteuid();
        for (;;) {
            errno = 0;
            const dirent* found = readdir(stream.dir);
            if (found == nullptr) break;
            if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed))
                return stop("读取已取消", true);
            const std::string_view name = found->d_name;
            if (name == "." || name == "..") continue;
            std::string path = pathIn(relative, name);
            auto entry = look(root_, fd, path, found->d_name, found->d_type, self);
            if (!entry) continue;
            if (entry->kind == Entry::folder) pending.push_back(std::move(path));
            folder.entries.emplace_back(name, std::move(*entry));
        }
        if (errno != 0) return stop(describe("读取中断", errno), true);
    }
}

void FolderReading::forget(const std::string& relative, FolderWatch* watch) {
    folders_.erase(relative);
    const std::string under = relative + "/";
    auto from = folders_.lower_bound(under);
    auto to = from;
    while (to != folders_.end() && to->first.starts_with(under)) ++to;
    folders_.erase(from, to);
    if (watch != nullptr) watch->forget(relative);
}

void FolderReading::reread(const std::string& relative, const std::string& name,
                           const std::atomic<bool>* cancelled, FolderWatch* watch) {
    if (!problem_.empty()) return;  // read whole again anyway
    const auto folder = folders_.find(relative);
    if (folder == folders_.end()) return;  // gone with a folder above it
    const FileDescriptor fd = openFolder(rootFd_->get(), relative);
    if (!fd) {
        // The folder itself went: the one that holds it hears of that.
        const int cause = errno;
        if (stopsTheWalk(cause)) stop(describe("读取中断", cause), true);
        return;
    }
    struct stat status {};
    if (fstat(fd.get(), &status) == 0) folder->second.modified = status.st_mtim;
    const std::string path = pathIn(relative, name);
    auto& entries = folder->second.entries;
    if (const auto old = folder->second.find(name); old != entries.end()) {
        if (old->second.kind == Entry::folder) forget(path, watch);
        entries.erase(old);
    }
    auto entry = look(root_, fd.get(), path, name.c_str(), DT_UNKNOWN, geteuid());
    if (!entry) return;
    const bool isFolder = entry->kind == Entry::folder;
    entries.emplace_back(name, std::move(*entry));
    if (isFolder) walk(path, cancelled, watch);
}

bool FolderReading::changedOnDisk(const fs::path& folder) const {
    if (!problem_.empty()) return true;  // tried again until it reads whole
    struct stat status {};
    for (const auto& [relative, read] : folders_) {
        const fs::path path = relative.empty() ? root_ : root_ / relative;
        if (lstat(path.c_str(), &status) != 0 || status.st_mtim.tv_sec != read.modified.tv_sec ||
            status.st_mtim.tv_nsec != read.modified.tv_nsec)
            return true;
    }
    // The folder itself moved, or another took its name.
    std::error_code error;
    return fs::canonical(folder, error) != root_ || error;
}

bool FolderReading::replaced(const fs::path& folder) const {
    if (!rootFd_) return false;  // never read: looked at again anyway
    struct stat now {};
    if (stat(folder.c_str(), &now) != 0) return true;
    return std::pair{now.st_dev, now.st_ino} != rootIdentity_;
}

}  // namespace osmerin::docsite
