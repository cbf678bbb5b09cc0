// What reading the documents' pages found, kept beside what their names
// say: a document's listing is its name's number and title, filled in from
// its cover where the name lacks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docsite/editions/edition_facts.h"
#include "docsite/library/folder_reading.h"
#include "docsite/store/library_store.h"

namespace osmerin::docsite {

// Whether a file is of a format whose pages the reader reads: PDF, DOCX.
bool isReadableFormat(std::string_view relative);

class DocumentReadings {
  public:
    // Keeps a reading, in place of any earlier one of the document.
    void keep(StoredReading reading);
    // Forgets them all: the store that held them was made anew.
    void clear() { byDocID_.clear(); }

    // Whether the document as `named` was read by this version of the
    // reader, as its file is now.
    bool holds(std::uint64_t docID, const DocumentRecord& named) const;

    // The document as it is listed: `named` itself where nothing was read of
    // it, else with the cover's number and title where the name has none,
    // and the cover's number searched as well where the name has another.
    // Made once for each reading, and kept while the file is unchanged.
    const std::shared_ptr<const DocumentRecord>& listed(
        std::uint64_t docID, const std::shared_ptr<const DocumentRecord>& named);
    // What its cover says of its edition, or nothing.
    const EditionFacts* coverFacts(std::uint64_t docID, const DocumentRecord& named) const;
    // Why the document could not be read, or nothing (not read yet, or read).
    const std::string* failure(std::uint64_t docID, const DocumentRecord& named) const;

  private:
    struct Kept {
        StoredReading reading;
        EditionFacts facts;  // as reading.facts says them
        // The listing made from it, and the name's record it was made from.
        std::shared_ptr<const DocumentRecord> from;
        std::shared_ptr<const DocumentRecord> listed;
    };
    // The reading kept of the document as its file is now, if any.
    template <typename Kept, typename ByDocID>
    static Kept* current(ByDocID& byDocID, std::uint64_t docID, const DocumentRecord& named);

    std::unordered_map<std::uint64_t, Kept> byDocID_;
};

// The record as listed, from a name's record and what its cover says.
DocumentRecord listedRecord(const DocumentRecord& named, const StoredReading& read);

}  // namespace osmerin::docsite
