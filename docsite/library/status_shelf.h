// The status lists among a folder's files: each CSV file or Excel workbook
// whose first row names the columns of one, wherever it lies. Kept from one
// reading of the folder to the next, and read again only when its file
// changed. A workbook is read by the contained reader, away from the
// watcher, one at a time: until it is, it is no list.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "docsite/editions/editions.h"
#include "docsite/library/folder_reading.h"
#include "docsite/library/worker_pool.h"
#include "docsite/reader/reader_process.h"

namespace osmerin::docsite {

class StatusShelf {
  public:
    // Reads an Excel workbook's first sheet from its open file.
    using ReadSheet = std::function<SheetOutcome(int file)>;
    // Workbooks are not looked at where `readSheet` is empty; `arrived` is
    // told, on the shelf's own thread, each time one was read.
    explicit StatusShelf(ReadSheet readSheet = {}, std::function<void()> arrived = {});

    // The lists the folder holds as `reading` saw it; the workbooks not yet
    // read are read meanwhile.
    Editions::Lists lists(const FolderReading& reading);
    // Whether a workbook was read since lists() was last asked.
    bool arrived() const;

  private:
    struct Kept {
        FileIdentity identity;
        std::shared_ptr<const ReadStatusList> list;  // none for a file of other data
    };
    // The CSV list at `relative`, read from its file; none where it is gone.
    std::optional<Kept> readCsv(const FolderReading& reading, const std::string& relative) const;
    // The workbook `record` names as kept, or asked for; none until it is
    // read.
    std::optional<Kept> workbook(const FolderReading& reading, const DocumentRecord& record);
    void readWorkbook(const std::string& relative, FileIdentity identity, std::time_t changed,
                      FileDescriptor file);

    const ReadSheet readSheet_;
    const std::function<void()> told_;
    std::map<std::string, Kept> kept_;  // by path in the folder
    // Workbooks asked for and not yet taken back, by path in the folder.
    std::map<std::string, FileIdentity> asked_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Kept>> read_;  // read and not yet taken back
    WorkerPool workbooks_{1};  // last: ended first, while the rest still stands
};

}  // namespace osmerin::docsite
