// What a snapshot of a library holds beside its store: the folder as the
// indexing site's walk saw it and the status lists read from it, so that a
// replica lists the same documents without walking the folder.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>

#include "docsite/editions/editions.h"
#include "docsite/library/folder_reading.h"

namespace osmerin::docsite {

struct SnapshotListing {
    std::map<std::string, FolderReading::Folder> folders;
    Editions::Lists lists;
    struct Made {
        std::int64_t seconds = 0;  // since the epoch
        bool pagesRead = false;    // the documents' pages are read, not only their names
    };
    Made made;
};

// Writes the listing into the store's copy open as `db`, in its
// transaction: empty, or why it could not.
std::string writeListing(sqlite3* db, const FolderReading& reading, const Editions::Lists& lists,
                         SnapshotListing::Made made);

// Reads the listing from the copy open as `db` into `listing`: empty, or
// why it cannot be used (of another version, damaged). A path that would
// lead out of the folder is not taken for a document: it is named as
// skipped, as a link that leads out is.
std::string readListing(sqlite3* db, SnapshotListing& listing);

}  // namespace osmerin::docsite
