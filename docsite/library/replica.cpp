#include "docsite/library/replica.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "docsite/library/document_readings.h"
#include "docsite/library/file_descriptor.h"
#include "docsite/library/folder_access.h"
#include "docsite/library/snapshot_folder.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;

Replica::Replica(fs::path snapshots, fs::path folder, ReplicaSettings settings)
    : snapshots_(std::move(snapshots)),
      folder_(std::move(folder)),
      name_(folderNameOf(folder_)),
      settings_(std::move(settings)) {
    looker_ = std::thread([this] { look(); });
}

Replica::~Replica() {
    stop();
    looker_.join();
}

void Replica::stop() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
}

std::shared_ptr<const Documents> Replica::documents(std::chrono::milliseconds) const {
    const std::lock_guard lock(mutex_);
    return served_;
}

std::optional<ServedSnapshot> Replica::snapshot() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

std::uint64_t Replica::changes() const {
    const std::lock_guard lock(mutex_);
    return changes_;
}

std::uint64_t Replica::nextChange(std::uint64_t seen, std::chrono::milliseconds patience) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, patience, [&] { return changes_ > seen || stop_; });
    return changes_;
}

void Replica::look() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        lock.unlock();
        takeNewest();
        lock.lock();
        changed_.wait_for(lock, settings_.interval, [this] { return stop_; });
    }
}

void Replica::takeNewest() {
    const std::vector<std::string> names = snapshotNames(snapshots_);
    // Those refused that went are forgotten, and no longer named.
    std::erase_if(refused_, [&](const auto& refused) {
        return !std::binary_search(names.begin(), names.end(), refused.first);
    });
    {
        const std::lock_guard lock(mutex_);
        if (!state_.refused.empty() && !refused_.contains(state_.refused)) state_.refused.clear();
    }
    // A folder that could not be opened when the snapshot was served (not
    // yet mounted, say) is tried again; once it opens, the snapshot is
    // served anew.
    if (folderLacking_ &&
        FileDescriptor(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))) {
        std::string served;
        {
            const std::lock_guard lock(mutex_);
            served = state_.name;
        }
        std::string why;
        if (auto opened = openSnapshot(snapshots_, served, why, settings_.tell))
            serve(std::move(*opened));
    }
    // The newest first; one refused leaves the next older one, where that
    // is still newer than the one served.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        {
            const std::lock_guard lock(mutex_);
            if (*name <= state_.name) return;
        }
        struct stat status {};
        if (stat((snapshots_ / *name).c_str(), &status) != 0) continue;
        // One refused is looked at again only once it changed: a copy that
        // was still coming.
        const auto refused = refused_.find(*name);
        if (refused != refused_.end() && refused->second == identityOf(status)) continue;
        std::string why;
        auto opened = openSnapshot(snapshots_, *name, why, settings_.tell);
        if (opened) {
            serve(std::move(*opened));
            return;
        }
        if (!why.empty()) refuse(*name, identityOf(status), why);  // else removed meanwhile
    }
}

void Replica::refuse(const std::string& name, FileIdentity file, const std::string& why) {
    refused_[name] = file;
    std::string served;
    {
        const std::lock_guard lock(mutex_);
        // Pages name the newest refused.
        if (name >= state_.refused) {
            state_.refused = name;
            state_.why = why;
        }
        served = state_.name;
        ++changes_;
    }
    changed_.notify_all();
    if (settings_.tell)
        settings_.tell(
            "cannot serve the snapshot " + (snapshots_ / name).native() + " (" + why + "); " +
            (served.empty() ? "none is served until one can be" : served + " is served still"));
}

void Replica::serve(OpenSnapshot opened) {
    // The folder is opened, never walked: the snapshot says what it holds.
    const FolderReading reading(folder_, std::move(opened.listing.folders));
    if (!reading.problem().empty() && !folderLacking_ && settings_.tell)
        settings_.tell("cannot open " + folder_.native() + " (" + reading.problem() +
                       "); searches say so until it can be");
    folderLacking_ = !reading.problem().empty();
    DocumentReadings readings;
    for (StoredReading& read : opened.readings) readings.keep(std::move(read));
    auto index = std::make_shared<const LibraryIndex>(
        reading, opened.listing.made.pagesRead ? &readings : nullptr,
        std::move(opened.listing.lists));
    std::shared_ptr<const LibraryDocuments> documents =
        std::make_shared<const LibraryDocuments>(index, opened.store);
    bool sayIt;
    {
        const std::lock_guard lock(mutex_);
        // The one before goes when its last request ends, here at the
        // latest, out of the lock.
        served_.swap(documents);
        // Said for the first and after a refusal; the rest come every few
        // seconds while a library is read, and the pages name each.
        sayIt = state_.name.empty() || !state_.refused.empty();
        // A newer one refused is still named.
        const bool newerRefused = state_.refused > opened.name;
        state_ = {.name = opened.name,
                  .made = opened.listing.made.seconds,
                  .refused = newerRefused ? state_.refused : std::string(),
                  .why = newerRefused ? state_.why : std::string()};
        ++changes_;
    }
    changed_.notify_all();
    if (sayIt && settings_.tell)
        settings_.tell("serving the snapshot " + (snapshots_ / opened.name).native() + ": " +
                       std::to_string(index->size()) + " documents, and each newer one");
}

}  // namespace osmerin::docsite
