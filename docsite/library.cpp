#include "docsite/library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <system_error>

#include "docsite/standard_number.h"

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

// 18 digits, so that no key is ever a catalogue number (5 digits).
std::string keyOf(std::string_view relativePath, int attempt) {
    std::string salted(relativePath);
    if (attempt > 0) {
        salted += '\n';
        salted += std::to_string(attempt);
    }
    return std::to_string(100'000'000'000'000'000ULL + fnv1a(salted) % 900'000'000'000'000'000ULL);
}

bool isInside(const fs::path& folder, const fs::path& path) {
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && at != path.end();
}

struct Found {
    std::string relative;  // the path in the folder, as its bytes
    fs::path path;
    std::uintmax_t bytes;
    NamedStandard name;
};

}  // namespace

std::vector<const Standard*> LibraryIndex::find(std::string_view query) const {
    const std::string needle = searchKey(query);
    std::vector<const Standard*> found;
    for (std::size_t i = 0; i < searchKeys_.size(); ++i)
        if (searchKeys_[i].find(needle) != std::string::npos) found.push_back(&documents_[i]);
    return found;
}

const Standard* LibraryIndex::byKey(std::string_view key) const {
    const auto at = byKey_.find(key);
    return at == byKey_.end() ? nullptr : &documents_[at->second];
}

const fs::path& LibraryIndex::pathOf(const Standard& document) const {
    return paths_[static_cast<std::size_t>(&document - documents_.data())];
}

LibraryIndex indexFolder(const fs::path& folder) {
    LibraryIndex index;
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return index;
    index.folders_.emplace_back(root, fs::last_write_time(root, error));

    std::vector<Found> found;
    auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied,
                                               error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().native();
        if (name.starts_with('.')) {
            it.disable_recursion_pending();  // hidden: neither it nor what it holds
            continue;
        }
        std::error_code ignored;
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            index.folders_.emplace_back(entry.path(), entry.last_write_time(ignored));
            continue;
        }
        if (entry.is_symlink(ignored)) {
            const fs::path target = fs::canonical(entry.path(), ignored);
            if (ignored || !isInside(root, target)) continue;  // leads outside: refused
        }
        if (!entry.is_regular_file(ignored)) continue;
        auto named = readStandardName(fileNameText(name));
        if (!named) {
            ++index.skipped_;
            continue;
        }
        found.push_back({entry.path().lexically_relative(root).native(), entry.path(),
                         entry.file_size(ignored), std::move(*named)});
    }

    // In path order, so that colliding keys are settled the same way each time:
    // the first path keeps its key, the next tries again with a salt.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.relative < b.relative; });
    std::set<std::string> taken;
    for (auto& f : found) {
        std::string key;
        for (int attempt = 0; key.empty() || taken.contains(key); ++attempt)
            key = keyOf(f.relative, attempt);
        taken.insert(key);
        index.searchKeys_.push_back(searchKey(f.name.number));
        index.documents_.push_back(
            {std::move(key), std::move(f.name.number), std::move(f.name.title), f.bytes});
        index.paths_.push_back(std::move(f.path));
    }
    for (std::size_t i = 0; i < index.documents_.size(); ++i)
        index.byKey_.emplace(index.documents_[i].id, i);
    return index;
}

Library::Library(fs::path folder, std::chrono::milliseconds interval)
    : folder_(std::move(folder)),
      interval_(interval),
      index_(std::make_shared<const LibraryIndex>(indexFolder(folder_))),
      watcher_([this] { watch(); }) {}

Library::~Library() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    watcher_.join();
}

std::shared_ptr<const LibraryIndex> Library::index() const {
    const std::lock_guard lock(mutex_);
    return index_;
}

bool Library::changed() const {
    const auto current = index();
    std::error_code error;
    if (current->folders_.empty()) return fs::exists(folder_, error);
    for (const auto& [path, time] : current->folders_) {
        const auto now = fs::last_write_time(path, error);
        if (error || now != time) return true;
    }
    return false;
}

void Library::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_.wait_for(lock, interval_, [this] { return stop_; })) {
        lock.unlock();
        std::shared_ptr<const LibraryIndex> fresh;
        if (changed()) fresh = std::make_shared<const LibraryIndex>(indexFolder(folder_));
        lock.lock();
        if (fresh) index_ = std::move(fresh);
    }
}

int openInside(const fs::path& folder, const fs::path& file) {
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return -1;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat status {};
    // Where the open file really is, whatever links led to it.
    const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || error || !isInside(root, opened)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace osmerin::docsite
