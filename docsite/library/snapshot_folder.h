// A folder of snapshots of a library, as its indexing site writes them and
// replicas serve them: each a copy of the store with the folder's listing,
// named after when it was made, written under a hidden name and renamed
// into place, so that nobody sees one half-written. A replica holds the one
// it serves with a shared lock (flock); an older one is removed only when
// nobody holds it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docsite/editions/editions.h"
#include "docsite/library/folder_reading.h"
#include "docsite/library/snapshot_listing.h"
#include "docsite/store/library_store.h"

namespace osmerin::docsite {

using SnapshotClock = std::chrono::system_clock;

// A snapshot's name when made at `when`: names sort as their times do.
std::string snapshotName(SnapshotClock::time_point when);
// Whether `name` is one snapshotName() makes.
bool isSnapshotName(std::string_view name);
// The snapshots in `folder`, oldest first; none where it cannot be read.
std::vector<std::string> snapshotNames(const std::filesystem::path& folder);

// Writes a snapshot of `store` and `reading` with its status `lists` into
// `folder`, made at `when` (`pagesRead` where the documents' pages are
// read), then removes the older ones nobody holds: empty, or why it could
// not (nothing is left of it then).
std::string writeSnapshot(const std::filesystem::path& folder, SnapshotClock::time_point when,
                          const LibraryStore& store, const FolderReading& reading,
                          const Editions::Lists& lists, bool pagesRead);

// A snapshot opened to be served: held until its store goes.
struct OpenSnapshot {
    std::string name;
    std::shared_ptr<const LibraryStore> store = {};
    SnapshotListing listing = {};
    std::vector<StoredReading> readings = {};  // what the documents' pages gave
};

// Opens and checks the snapshot `name` in `folder`. None where it cannot
// be served: `why` says why; empty where it was removed meanwhile (then
// look for the newest again). `tell` hears of damage a search finds later.
std::optional<OpenSnapshot> openSnapshot(const std::filesystem::path& folder,
                                         const std::string& name, std::string& why,
                                         std::function<void(const std::string&)> tell = {});

}  // namespace osmerin::docsite
