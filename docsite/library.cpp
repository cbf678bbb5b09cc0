/*
 * Indexes a folder of standards by the numbers in their file names and keeps that index current.
 * indexFolder walks the folder once and builds a LibraryIndex, which then answers searches from
 * memory and goes to disk for sizes, times and opening. Library runs a thread that makes the first
 * index, looks for changed folders at an interval and puts a new index in place of the old under
 * the mutex. Readers hold a shared pointer, so the index they started with lives until they let go
 * of it.
 */
#include "docsite/library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <numeric>
#include <system_error>
#include <unordered_set>

#include "docsite/standard_number.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;
namespace {

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        // Without the cast, a byte above 127 could be sign-extended and flip the upper bits of the
        // hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// 18 digits, so that no key is ever a catalogue number (5 digits).
std::uint64_t keyOf(std::string_view relativePath, int attempt) {
    // The first attempt depends on the path alone, so a file normally keeps its key when the
    // folder is indexed again.
    std::uint64_t hash = fnv1a(relativePath);
    if (attempt > 0) hash = fnv1a(std::to_string(hash) + "\n" + std::to_string(attempt));
    // The remainder is at most 899,999,999,999,999,999, so the sum stays between 10^17 and 10^18 -
    // 1.
    return 100'000'000'000'000'000ULL + hash % 900'000'000'000'000'000ULL;
}

// Whether a canonical path lies inside the folder, and nothing on the way
// from the folder to it is hidden.
bool isServable(const fs::path& folder, const fs::path& path) {
    // Compared part by part, not as text: "/data/docs2" is not inside "/data/docs". The folder
    // itself is refused too, as no part is left after it.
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
    return withBlankControls(fileNameText(path.filename().native()));
}

}  // namespace

const LibraryIndex::Document* LibraryIndex::documentWithKey(std::string_view key) const {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    // from_chars stops at the first character that is no digit, so the end is checked as well:
    // "123abc" is no key.
    if (error != std::errc() || end != key.data() + key.size()) return nullptr;
    // Paired with index 0, the lowest there is, the value sorts no later than the entry that holds
    // its key.
    const auto at =
        std::lower_bound(byKey_.begin(), byKey_.end(), std::pair{value, std::size_t{0}});
    return at != byKey_.end() && at->first == value ? &documents_[at->second] : nullptr;
}

std::string LibraryIndex::nameText(const Document& document) {
    const std::string_view relative = document.relative;
    // For a file at the top of the folder rfind gives npos, and npos + 1 wraps to 0: the whole
    // path is the name.
    return fileNameText(relative.substr(relative.rfind('/') + 1));
}

NamedStandard LibraryIndex::name(const Document& document) {
    // The same name read the same way as when it was indexed.
    return readStandardName(nameText(document)).value_or(NamedStandard{});
}

Standard LibraryIndex::standard(const Document& document) const {
    auto named = name(document);
    Standard standard{.id = std::to_string(document.key),
                      .number = std::move(named.number),
                      .title = std::move(named.title)};
    struct stat status {};
    // Read at each call, since the index keeps neither size nor time. A file that has gone since
    // is still returned, without them.
    if (fstatat(rootFd_.get(), document.relative.c_str(), &status, 0) == 0) {
        standard.bytes = static_cast<std::uintmax_t>(status.st_size);
        standard.modified = status.st_mtim.tv_sec;
    }
    return standard;
}

// Looks for the needle in one long string of all numbers' keys, each ended by a NUL whose offset
// is in keyEnds_. With the keys "AB1" and "AB22" the ends are 3 and 8. The needle "B2" is found at
// 5, the first end above that is 8, so it is document 1, and its key starts at 3 + 1 = 4. The
// search goes on behind that end, so a number that holds the needle twice is listed once.
LibraryIndex::Found LibraryIndex::search(std::string_view query, std::size_t first,
                                         std::size_t count) const {
    const std::string needle = searchKey(query);
    // An empty query finds nothing, and a NUL matches no number.
    std::vector<std::pair<NumberOrder, std::size_t>> matches;
    if (!needle.empty() && needle.find('\0') == std::string::npos) {
        for (auto at = searchKeys_.find(needle); at != std::string::npos;) {
            const auto end = std::upper_bound(keyEnds_.begin(), keyEnds_.end(), at);
            const auto i = static_cast<std::size_t>(end - keyEnds_.begin());
            const std::size_t start = i == 0 ? 0 : keyEnds_[i - 1] + 1;
            matches.emplace_back(
                numberOrder(std::string_view(searchKeys_).substr(start, *end - start),
                            codeLengths_[i]),
                i);
            at = searchKeys_.find(needle, *end + 1);  // the next number on
        }
    }
    // In the order of their numbers; copies of one number by path.
    std::sort(matches.begin(), matches.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return documents_[a.second].relative < documents_[b.second].relative;
    });
    // `total` counts the matches before the page is cut out. A `first` beyond them gives an empty
    // page, and `i - first < count` cannot overflow as `first + count` could.
    Found found{.total = matches.size(), .shown = {}};
    // Only the shown ones are read again and looked at on disk.
    for (std::size_t i = first; i < matches.size() && i - first < count; ++i)
        found.shown.push_back(standard(documents_[matches[i].second]));
    return found;
}

std::optional<Standard> LibraryIndex::byKey(std::string_view key) const {
    const Document* document = documentWithKey(key);
    if (document == nullptr) return std::nullopt;
    return standard(*document);
}

std::optional<LibraryIndex::OpenDocument> LibraryIndex::open(std::string_view key) const {
    const Document* document = documentWithKey(key);
    if (document == nullptr) return std::nullopt;
    fs::path path = root_ / document->relative;
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the S_ISREG check below
    // then refuses it.
    FileDescriptor file(openat(rootFd_.get(), document->relative.c_str(),
                               O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::nullopt;
    struct stat status {};
    // Asked of the descriptor, not the path, so type and size belong to the file that will be sent
    // even if the name now leads to another.
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // Where the open file really is, whatever links led to it.
    std::error_code error;
    const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(file.get()), error);
    // Checked after opening, because a link may have changed since the folder was indexed. The
    // comparison needs root_ in canonical form, as indexFolder stores it.
    if (error || !isServable(root_, opened)) return std::nullopt;
    // Only the number: the download's name needs no title.
    auto number = standardNumberIn(nameText(*document));
    return OpenDocument{std::move(file), status, std::move(path), std::move(number).value_or("")};
}

LibraryIndex indexFolder(const fs::path& folder) {
    LibraryIndex index;
    std::error_code error;
    index.root_ = fs::canonical(folder, error);
    // An index without folders_ tells changed() that the folder could not be found, so that it
    // waits for it to exist.
    if (error) return index;
    index.rootFd_ = FileDescriptor(::open(index.root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const fs::path& root = index.root_;
    // One more for the slash: with "/data/docs" it is 11, and "/data/docs/a/b.pdf" becomes
    // "a/b.pdf".
    const std::size_t rootLength = root.native().size() + 1;
    // Taken before the folder is listed, so that a file added during the walk can still show as a
    // newer time at the next check.
    index.folders_.emplace_back(root, fs::last_write_time(root, error));

    auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied,
                                               error);
    std::string converted;
    // increment reports through `error` where ++ would throw. An error ends the walk, and what was
    // found until then is kept.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string& full = entry.path().native();
        const std::string_view name = std::string_view(full).substr(full.rfind('/') + 1);
        if (name.starts_with('.')) {
            it.disable_recursion_pending();  // hidden: neither it nor what it holds
            continue;
        }
        std::error_code ignored;
        const bool isLink = entry.is_symlink(ignored);
        // is_directory follows links, but the walk does not enter a linked folder, so links are
        // ruled out first. A link to a folder is dropped further down as no regular file.
        if (!isLink && entry.is_directory(ignored)) {
            index.folders_.emplace_back(entry.path(), entry.last_write_time(ignored));
            continue;
        }
        if (isLink) {
            const fs::path target = fs::canonical(entry.path(), ignored);
            if (ignored || !isServable(root, target)) continue;  // outside or hidden: refused
        }
        if (!entry.is_regular_file(ignored)) continue;
        std::string_view text = name;
        // `text` is only a view, so `converted` has to hold the bytes until the number is read.
        if (!isUtf8Text(name)) text = converted = gb18030Text(name);
        const auto number = standardNumberIn(text);
        if (!number) {
            ++index.skipped_;
            continue;
        }
        // The key is filled in after the walk. documents_, keyEnds_ and codeLengths_ grow
        // together, as search() uses one index for the three.
        index.documents_.push_back({0, full.substr(rootLength)});
        index.searchKeys_ += numberKey(*number);
        // Recorded before the NUL is added, so that it is the offset of the NUL itself.
        index.keyEnds_.push_back(index.searchKeys_.size());
        index.codeLengths_.push_back(codeLength(*number));
        index.searchKeys_ += '\0';
    }

    auto& documents = index.documents_;
    auto& byKey = index.byKey_;
    byKey.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        documents[i].key = keyOf(documents[i].relative, 0);
        byKey.emplace_back(documents[i].key, i);
    }
    std::sort(byKey.begin(), byKey.end());
    const auto same = [](const auto& a, const auto& b) { return a.first == b.first; };
    if (std::adjacent_find(byKey.begin(), byKey.end(), same) != byKey.end()) {
        // Two paths with one key, hardly ever: in path order, the first keeps
        // it and each later one tries again with a salt.
        std::vector<std::size_t> inPathOrder(documents.size());
        std::iota(inPathOrder.begin(), inPathOrder.end(), std::size_t{0});
        // The walk gives entries in no set order; sorting by path makes the same files get the
        // same keys each time.
        std::sort(inPathOrder.begin(), inPathOrder.end(), [&](std::size_t a, std::size_t b) {
            return documents[a].relative < documents[b].relative;
        });
        std::unordered_set<std::uint64_t> taken;
        for (const std::size_t i : inPathOrder) {
            int attempt = 0;
            while (!taken.insert(documents[i].key).second)
                documents[i].key = keyOf(documents[i].relative, ++attempt);
        }
        // Each pair still names its document by index, so the new keys can be copied over; lookups
        // by binary search then need the order restored.
        for (auto& [key, i] : byKey) key = documents[i].key;
        std::sort(byKey.begin(), byKey.end());
    }
    return index;
}

// The thread starts as soon as watcher_ is initialised, and members are initialised in the order
// the class declares them: watcher_ has to stay declared after whatever watch() uses.
Library::Library(fs::path folder, std::chrono::milliseconds interval)
    : folder_(std::move(folder)),
      name_(nameOf(folder_)),
      interval_(interval),
      watcher_([this] { watch(); }) {}

Library::~Library() {
    {
        // Set under the mutex, so the change cannot fall between the watcher's look at stop_ and
        // its going to sleep, where the notification would be lost.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    // A scan under way is finished first, as stop_ is looked at only between scans.
    watcher_.join();
}

// Waits up to `patience` for the first index and gives null if there is none by then. Later calls
// return at once with the current one.
std::shared_ptr<const LibraryIndex> Library::index(std::chrono::milliseconds patience) const {
    std::unique_lock lock(mutex_);
    indexed_.wait_for(lock, patience, [this] { return index_ != nullptr; });
    return index_;
}

// Called by watch() once index_ is set, so no waiting is needed and `current` is not null. The
// mutex must not be held, as index() locks it. A folder's time moves when entries are added,
// removed or renamed, not when a file's content is rewritten.
bool Library::changed() const {
    const auto current = index(std::chrono::milliseconds(0));
    std::error_code error;
    if (current->folders_.empty()) return fs::exists(folder_, error);
    for (const auto& [path, time] : current->folders_) {
        const auto now = fs::last_write_time(path, error);
        if (error || now != time) return true;
    }
    return false;
}

void Library::watch() {
    // Built before the mutex is taken, so that callers of index() can run out of patience
    // meanwhile instead of being stuck on the lock.
    auto first = std::make_shared<const LibraryIndex>(indexFolder(folder_));
    std::unique_lock lock(mutex_);
    index_ = std::move(first);
    indexed_.notify_all();
    while (!stopping_.wait_for(lock, interval_, [this] { return stop_; })) {
        // Unlocked for the check and the scan: requests go on with the old index, and changed()
        // can lock.
        lock.unlock();
        std::shared_ptr<const LibraryIndex> fresh;
        if (changed()) fresh = std::make_shared<const LibraryIndex>(indexFolder(folder_));
        lock.lock();
        if (fresh) index_ = std::move(fresh);
    }
}

}  // namespace osmerin::docsite
