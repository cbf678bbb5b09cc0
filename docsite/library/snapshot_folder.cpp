#include "docsite/library/snapshot_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "docsite/library/file_descriptor.h"
#include "docsite/names/ascii.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view prefix = "osmerin-";
constexpr std::string_view suffix = ".snapshot";
// Where a snapshot is written before it is renamed into place: hidden, as
// rsync's own files are while it copies.
constexpr std::string_view writing = ".partial";

// Writes what was written to the disk, so that a rename never names a file
// whose bytes a crash lost.
bool synced(const fs::path& path, int flags) {
    const FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC));
    return file && fsync(file.get()) == 0;
}

// Removes each snapshot but `kept` that nobody holds: one that a replica
// holds stays until it lets go.
void removeOlder(const fs::path& folder, const std::string& kept) {
    for (const std::string& name : snapshotNames(folder)) {
        if (name == kept) continue;
        const fs::path path = folder / name;
        const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // Held while it is removed: a replica that opened it meanwhile
        // finds it gone once it holds it, and looks again.
        if (file && flock(file.get(), LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
    }
}

}  // namespace

std::string snapshotName(SnapshotClock::time_point when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    const std::time_t seconds = ms.count() / 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms.count() % 1000));
    return std::string(prefix) + text + std::string(suffix);
}

bool isSnapshotName(std::string_view name) {
    // osmerin-YYYYMMDDTHHMMSS.mmmZ.snapshot, d a digit.
    constexpr std::string_view expected = "ddddddddTdddddd.dddZ";
    if (name.size() != prefix.size() + expected.size() + suffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    name = name.substr(prefix.size(), expected.size());
    for (std::size_t at = 0; at < name.size(); ++at)
        if (expected[at] == 'd' ? !isDigit(name[at]) : name[at] != expected[at]) return false;
    return true;
}

std::vector<std::string> snapshotNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (isSnapshotName(entry.path().filename().native()))
            names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

std::string writeSnapshot(const fs::path& folder, SnapshotClock::time_point when,
                          const LibraryStore& store, const FolderReading& reading,
                          const Editions::Lists& lists, bool pagesRead) {
    const std::string name = snapshotName(when);
    const fs::path partial = folder / ("." + name + std::string(writing));
    std::error_code ignored;
    fs::remove(partial, ignored);
    const SnapshotListing::Made made{SnapshotClock::to_time_t(when), pagesRead};
    std::string why =
        store.copyTo(partial, [&](sqlite3* db) { return writeListing(db, reading, lists, made); });
    if (why.empty() && !synced(partial, O_RDONLY)) why = std::strerror(errno);
    if (why.empty() && rename(partial.c_str(), (folder / name).c_str()) != 0)
        why = std::strerror(errno);
    if (!why.empty()) {
        fs::remove(partial, ignored);
        return why;
    }
    synced(folder, O_RDONLY | O_DIRECTORY);
    removeOlder(folder, name);
    return {};
}

std::optional<OpenSnapshot> openSnapshot(const fs::path& folder, const std::string& name,
                                         std::string& why,
                                         std::function<void(const std::string&)> tell) {
    why.clear();
    const fs::path path = folder / name;
    FileDescriptor held(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!held) {
        if (errno != ENOENT) why = std::strerror(errno);
        return std::nullopt;
    }
    // Held before it is read; one removed before it was held is no longer
    // the newest.
    struct stat status {};
    if (flock(held.get(), LOCK_SH | LOCK_NB) != 0 || fstat(held.get(), &status) != 0 ||
        status.st_nlink == 0)
        return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        why = "不是文件";
        return std::nullopt;
    }
    OpenSnapshot snapshot{.name = name};
    auto store = LibraryStore::openCopy(
        path, why, [&](sqlite3* db) { return readListing(db, snapshot.listing); }, std::move(tell));
    if (!store) return std::nullopt;
    snapshot.readings = store->takeReadings();
    // The store keeps the hold for as long as any search reads it.
    struct Held {
        FileDescriptor lock;
        std::unique_ptr<LibraryStore> store;
    };
    auto kept = std::make_shared<Held>(Held{std::move(held), std::move(store)});
    snapshot.store = std::shared_ptr<const LibraryStore>(kept, kept->store.get());
    return snapshot;
}

}  // namespace osmerin::docsite
