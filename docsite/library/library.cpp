#include "docsite/library/library.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <numeric>
#include <system_error>
#include <unordered_set>

#include "docsite/names/standard_number.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;
namespace {

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// 18 digits, so that no docID is ever a catalogue number (5 digits).
std::uint64_t docIDOf(std::string_view relativePath, int attempt) {
    std::uint64_t hash = fnv1a(relativePath);
    if (attempt > 0) hash = fnv1a(std::to_string(hash) + "\n" + std::to_string(attempt));
    return 100'000'000'000'000'000ULL + hash % 900'000'000'000'000'000ULL;
}

// Whether a canonical path lies inside the folder, and nothing on the way
// from the folder to it is hidden.
bool isServable(const fs::path& folder, const fs::path& path) {
    auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    if (end != folder.end() || at == path.end()) return false;
    return std::none_of(at, path.end(),
                        [](const fs::path& part) { return part.native().starts_with('.'); });
}

// The folder's own name, even when given as "." or with a slash at its end.
std::string nameOf(const fs::path& folder) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(folder, error);
    if (error) path = folder;
    return withBlankControls(utf8OrGb18030Text(path.filename().native()));
}

// Errors after which no walk can go on: it would miss folders it cannot tell.
bool stopsTheWalk(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EIO;
}

std::string describe(const std::string& what, int error) {
    return what + "：" + reasonText(error);
}

std::string joined(const std::string& folder, std::string_view name) {
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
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

}  // namespace

const LibraryIndex::Document* LibraryIndex::documentWithDocID(std::string_view docID) const {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(docID.data(), docID.data() + docID.size(), value);
    if (error != std::errc() || end != docID.data() + docID.size()) return nullptr;
    const auto at =
        std::lower_bound(byDocID_.begin(), byDocID_.end(), std::pair{value, std::size_t{0}});
    return at != byDocID_.end() && at->first == value ? &documents_[at->second] : nullptr;
}

std::string LibraryIndex::nameText(const Document& document) {
    const std::string_view relative = document.relative;
    return utf8OrGb18030Text(relative.substr(relative.rfind('/') + 1));
}

NamedStandard LibraryIndex::name(const Document& document) {
    // The same name read the same way as when it was indexed.
    return readStandardName(nameText(document)).value_or(NamedStandard{});
}

ListedDocument LibraryIndex::listed(const Document& document) const {
    auto named = name(document);
    return ListedDocument{.docID = std::to_string(document.docID),
                          .number = std::move(named.number),
                          .title = std::move(named.title),
                          .bytes = document.bytes,
                          .modified = document.modified};
}

void LibraryIndex::putInNumberOrder() {
    const std::string_view keys = searchKeys_;
    std::vector<std::pair<NumberOrder, std::size_t>> order;
    order.reserve(documents_.size());
    for (std::size_t i = 0, start = 0; i < documents_.size(); start = keyEnds_[i++] + 1)
        order.emplace_back(numberOrder(keys.substr(start, keyEnds_[i] - start), codeLengths_[i]),
                           i);
    // Copies of one number by path.
    std::sort(order.begin(), order.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return documents_[a.second].relative < documents_[b.second].relative;
    });
    std::vector<Document> documents;
    std::string searchKeys;
    std::vector<std::size_t> keyEnds;
    std::vector<std::uint8_t> codeLengths;
    documents.reserve(documents_.size());
    searchKeys.reserve(searchKeys_.size());
    keyEnds.reserve(documents_.size());
    codeLengths.reserve(documents_.size());
    for (const auto& [unused, i] : order) {
        const std::size_t start = i == 0 ? 0 : keyEnds_[i - 1] + 1;
        documents.push_back(std::move(documents_[i]));
        searchKeys.append(keys.substr(start, keyEnds_[i] - start));
        keyEnds.push_back(searchKeys.size());
        searchKeys += '\0';
        codeLengths.push_back(codeLengths_[i]);
    }
    documents_ = std::move(documents);
    searchKeys_ = std::move(searchKeys);
    keyEnds_ = std::move(keyEnds);
    codeLengths_ = std::move(codeLengths);
}

Documents::Found LibraryIndex::search(std::string_view query, std::size_t first,
                                      std::size_t count) const {
    const std::string needle = searchKey(query);
    Found found;
    // An empty query finds nothing, and a NUL matches no number.
    if (needle.empty() || needle.find('\0') != std::string::npos) return found;
    // The index is in number order: the matches come in the order they are
    // listed, so only the page's own are read again and looked at on disk.
    for (auto at = searchKeys_.find(needle); at != std::string::npos;) {
        const auto end = std::upper_bound(keyEnds_.begin(), keyEnds_.end(), at);
        if (found.total >= first && found.total - first < count)
            found.shown.push_back(
                listed(documents_[static_cast<std::size_t>(end - keyEnds_.begin())]));
        ++found.total;
        at = searchKeys_.find(needle, *end + 1);  // the next number on
    }
    return found;
}

std::optional<ListedDocument> LibraryIndex::find(std::string_view docID) const {
    const Document* document = documentWithDocID(docID);
    if (document == nullptr) return std::nullopt;
    return listed(*document);
}

std::optional<DocumentFile> LibraryIndex::file(std::string_view docID) const {
    auto opened = open(docID);
    if (!opened) return std::nullopt;
    return DocumentFile{.open = std::move(opened), .written = {}};
}

std::optional<OpenDocument> LibraryIndex::open(std::string_view docID) const {
    const Document* document = documentWithDocID(docID);
    if (document == nullptr) return std::nullopt;
    FileDescriptor file = openBeneath(document->relative);
    if (!file) return std::nullopt;
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // Only the number: the download's name needs no title.
    auto number = standardNumberIn(nameText(*document));
    return OpenDocument{std::move(file), status, root_ / document->relative,
                        std::move(number).value_or("")};
}

FileDescriptor LibraryIndex::openBeneath(const std::string& relative) const {
    // The kernel keeps the walk inside the folder and follows no link (nor
    // /proc's magic ones), whatever was swapped in since the folder was read.
    const auto openAt = [this](const std::string& path) {
        open_how how{};
        how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        return FileDescriptor(
            static_cast<int>(syscall(SYS_openat2, rootFd_.get(), path.c_str(), &how, sizeof how)));
    };
    FileDescriptor file = openAt(relative);
    if (file || errno != ELOOP) return file;
    // The name is a link, as the walk allows: followed once, to where it
    // leads within the folder, never to a hidden place or out of it.
    char target[PATH_MAX];
    const ssize_t length = readlinkat(rootFd_.get(), relative.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return FileDescriptor();
    std::string_view to(target, static_cast<std::size_t>(length));
    fs::path within = fs::path(relative).parent_path();
    if (to.starts_with('/')) {
        const std::string& root = root_.native();
        if (!to.starts_with(root) || (to.size() > root.size() && to[root.size()] != '/'))
            return FileDescriptor();
        to.remove_prefix(std::min(to.size(), root.size() + 1));
        within.clear();
    }
    for (const auto& part : fs::path(to)) {
        const std::string& name = part.native();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (within.empty()) return FileDescriptor();  // above the folder
            within = within.parent_path();
        } else if (name.starts_with('.')) {
            return FileDescriptor();  // hidden
        } else {
            within /= part;
        }
    }
    return within.empty() ? FileDescriptor() : openAt(within.native());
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

std::size_t LibraryIndex::skipped(Skipped::Why why) const {
    return static_cast<std::size_t>(std::count_if(
        skipped_.begin(), skipped_.end(), [why](const Skipped& s) { return s.why == why; }));
}

LibraryIndex indexFolder(const fs::path& folder, const std::atomic<bool>* cancelled,
                         FolderWatch* watch) {
    LibraryIndex index;
    std::error_code error;
    index.root_ = fs::canonical(folder, error);
    if (error) {
        index.problem_ = describe("无法打开文件夹", error.value());
        return index;
    }
    index.rootFd_ = FileDescriptor(::open(index.root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!index.rootFd_) {
        const int cause = errno;
        index.problem_ = describe("无法打开文件夹", cause);
        index.cutShort_ = stopsTheWalk(cause);
        return index;
    }
    const fs::path& root = index.root_;
    const auto skip = [&](std::string path, LibraryIndex::Skipped::Why why, int errorNumber = 0) {
        index.skipped_.push_back({utf8OrGb18030Text(path), why, errorNumber});
    };

    // One open folder at a time, from the folder's own descriptor, so that a
    // deep tree takes no more descriptors than a flat one.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        const int fd = openat(index.rootFd_.get(), relative.empty() ? "." : relative.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int cause = errno;
            if (relative.empty() || stopsTheWalk(cause)) {
                index.problem_ = describe(relative.empty() ? "无法读取文件夹" : "读取中断", cause);
                index.cutShort_ = stopsTheWalk(cause);
                return index;
            }
            // Gone or replaced since it was listed: no longer part of the folder.
            if (cause != ENOENT && cause != ENOTDIR && cause != ELOOP)
                skip(relative, LibraryIndex::Skipped::unreadable, cause);
            continue;
        }
        struct stat status {};
        fstat(fd, &status);
        index.folders_.emplace_back(relative, status.st_mtim);
        if (watch != nullptr)
            watch->add(relative.empty() ? root.native() : (root / relative).native(), fd);
        const FolderStream stream{fdopendir(fd)};
        if (stream.dir == nullptr) {
            index.problem_ = describe("读取中断", errno);
            index.cutShort_ = true;
            ::close(fd);
            return index;
        }
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(stream.dir);
            if (entry == nullptr) break;
            if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) {
                index.problem_ = "读取已取消";
                index.cutShort_ = true;
                return index;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string path = joined(relative, name);
            if (name.starts_with('.')) {
                skip(std::move(path), LibraryIndex::Skipped::hidden);  // with all it holds
                continue;
            }
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN && fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = entryType(status.st_mode);
            if (type == DT_DIR) {
                pending.push_back(std::move(path));
                continue;
            }
            if (type == DT_LNK) {
                const fs::path target = fs::canonical(root / path, error);
                if (error || !isServable(root, target)) {
                    skip(std::move(path), LibraryIndex::Skipped::outside);
                    continue;
                }
                if (fstatat(fd, entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode))
                    continue;  // a link to a folder is not followed: it is walked where it is
            } else if (type != DT_REG) {
                skip(std::move(path), LibraryIndex::Skipped::notDocument);  // a device, a pipe
                continue;
            }
            if (faccessat(fd, entry->d_name, R_OK, AT_EACCESS) != 0) {
                skip(std::move(path), LibraryIndex::Skipped::unreadable, errno);
                continue;
            }
            const auto number = standardNumberIn(utf8OrGb18030Text(name));
            if (!number) {
                skip(std::move(path), LibraryIndex::Skipped::notDocument);
                continue;
            }
            // Its size and time of change, as the pages show them: kept fresh
            // by the watch, which hears of every write.
            if (fstatat(fd, entry->d_name, &status, 0) != 0) continue;  // gone meanwhile
            index.documents_.push_back({0, std::move(path),
                                        static_cast<std::uint64_t>(status.st_size),
                                        status.st_mtim.tv_sec});
            index.searchKeys_ += numberKey(*number);
            index.keyEnds_.push_back(index.searchKeys_.size());
            index.codeLengths_.push_back(codeLength(*number));
            index.searchKeys_ += '\0';
        }
        if (errno != 0) {
            index.problem_ = describe("读取中断", errno);
            index.cutShort_ = true;
            return index;
        }
    }

    index.putInNumberOrder();
    auto& documents = index.documents_;
    auto& byDocID = index.byDocID_;
    byDocID.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        documents[i].docID = docIDOf(documents[i].relative, 0);
        byDocID.emplace_back(documents[i].docID, i);
    }
    std::sort(byDocID.begin(), byDocID.end());
    const auto same = [](const auto& a, const auto& b) { return a.first == b.first; };
    if (std::adjacent_find(byDocID.begin(), byDocID.end(), same) != byDocID.end()) {
        // Two paths with one docID, hardly ever: in path order, the first keeps
        // it and each later one tries again with a salt.
        std::vector<std::size_t> inPathOrder(documents.size());
        std::iota(inPathOrder.begin(), inPathOrder.end(), std::size_t{0});
        std::sort(inPathOrder.begin(), inPathOrder.end(), [&](std::size_t a, std::size_t b) {
            return documents[a].relative < documents[b].relative;
        });
        std::unordered_set<std::uint64_t> taken;
        for (const std::size_t i : inPathOrder) {
            int attempt = 0;
            while (!taken.insert(documents[i].docID).second)
                documents[i].docID = docIDOf(documents[i].relative, ++attempt);
        }
        for (auto& [docID, i] : byDocID) docID = documents[i].docID;
        std::sort(byDocID.begin(), byDocID.end());
    }
    return index;
}

Library::Library(fs::path folder, std::chrono::milliseconds interval,
                 std::function<void(const LibraryIndex&)> firstRead)
    : folder_(std::move(folder)),
      name_(nameOf(folder_)),
      interval_(interval),
      firstRead_(std::move(firstRead)),
      watcher_([this] { watch(); }) {}

Library::~Library() {
    stop();
    watcher_.join();
}

void Library::stop() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        cancelled_ = true;
    }
    stopping_.notify_all();
    indexed_.notify_all();
}

std::shared_ptr<const LibraryIndex> Library::index(std::chrono::milliseconds patience) const {
    std::unique_lock lock(mutex_);
    indexed_.wait_for(lock, patience, [this] { return index_ != nullptr || stop_; });
    return index_;
}

bool Library::changed() const {
    const auto current = index(std::chrono::milliseconds(0));
    if (!current->problem_.empty()) return true;  // tried again until it reads whole
    struct stat status {};
    for (const auto& [relative, time] : current->folders_) {
        const fs::path path = relative.empty() ? current->root_ : current->root_ / relative;
        if (lstat(path.c_str(), &status) != 0 || status.st_mtim.tv_sec != time.tv_sec ||
            status.st_mtim.tv_nsec != time.tv_nsec)
            return true;
    }
    // The folder itself moved, or another took its name.
    std::error_code error;
    return fs::canonical(folder_, error) != current->root_ || error;
}

void Library::watch() {
    for (bool first = true; !cancelled_; first = false) {
        FolderWatch folderWatch;
        auto fresh =
            std::make_shared<const LibraryIndex>(indexFolder(folder_, &cancelled_, &folderWatch));
        if (first && firstRead_ && !cancelled_) firstRead_(*fresh);
        const bool watching = folderWatch.complete() && fresh->problem_.empty();
        publish(std::move(fresh));
        if (!waitForChange(folderWatch, watching)) return;
    }
}

void Library::publish(std::shared_ptr<const LibraryIndex> fresh) {
    const std::lock_guard lock(mutex_);
    // A walk cut short never replaces a whole reading; a folder that is
    // gone or closed to the site does.
    if (!index_ || !fresh->cutShort_ || !index_->problem_.empty()) index_ = std::move(fresh);
    indexed_.notify_all();
}

bool Library::waitForChange(FolderWatch& watch, bool watching) {
    if (watching) return watch.waitForChange(cancelled_);
    std::unique_lock lock(mutex_);
    while (!stopping_.wait_for(lock, interval_, [this] { return stop_; })) {
        lock.unlock();
        const bool moved = changed();
        lock.lock();
        if (moved) return true;
    }
    return false;
}

}  // namespace osmerin::docsite
