// The status lists among a folder's files: each .csv file whose first row
// names the columns of one, wherever it lies. Kept from one reading of the
// folder to the next, and read again only when its file changed.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "docsite/editions/editions.h"
#include "docsite/library/folder_reading.h"

namespace osmerin::docsite {

class StatusShelf {
  public:
    // The lists the folder holds as `reading` saw it.
    Editions::Lists lists(const FolderReading& reading);

  private:
    struct Kept {
        FileIdentity identity;
        std::shared_ptr<const ReadStatusList> list;  // none for a CSV file of other data
    };
    // The list at `relative`, read from its file; none where it is no list.
    std::optional<Kept> read(const FolderReading& reading, const std::string& relative) const;

    std::map<std::string, Kept> kept_;  // by path in the folder
};

}  // namespace osmerin::docsite
