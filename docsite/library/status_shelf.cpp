#include "docsite/library/status_shelf.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "docsite/library/file_descriptor.h"
#include "docsite/names/document_formats.h"

namespace osmerin::docsite {
namespace {

// Enough to hold any list's first row.
constexpr std::size_t headBytes = 64 << 10;

// Up to `most` bytes of the file from its start; false on a read error.
bool readUpTo(int fd, std::size_t most, std::string& bytes) {
    bytes.resize(most);
    std::size_t got = 0;
    while (got < most) {
        const ssize_t n = pread(fd, bytes.data() + got, most - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

std::string tooLarge() {
    return "文件大于 " + std::to_string(mostListBytes >> 20) + " MB，未读";
}

}  // namespace

StatusShelf::StatusShelf(ReadSheet readSheet, std::function<void()> arrived)
    : readSheet_(std::move(readSheet)), told_(std::move(arrived)) {}

std::optional<StatusShelf::Kept> StatusShelf::readCsv(const FolderReading& reading,
                                                      const std::string& relative) const {
    // Only a regular file within the folder, by no link.
    const FileDescriptor file = openBeneath(reading.rootFd()->get(), relative);
    struct stat status {};
    if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    Kept kept{identityOf(status), nullptr};
    const auto found = kept_.find(relative);
    if (found != kept_.end() && found->second.identity == kept.identity) return found->second;
    std::string bytes;
    const auto size = static_cast<std::size_t>(status.st_size);
    if (!readUpTo(file.get(), std::min(size, headBytes), bytes)) return std::nullopt;
    // Its first row alone says whether it is a list.
    std::string firstRow = bytes.substr(0, bytes.find('\n'));
    if (!readStatusList(firstRow)) return kept;
    ReadStatusList list{relative, status.st_mtim.tv_sec, {}};
    if (size > mostListBytes) {
        list.list.problems.push_back({0, tooLarge()});
    } else if (!readUpTo(file.get(), size, bytes)) {
        list.list.problems.push_back({0, "读取时出错：" + reasonText(errno)});
    } else {
        list.list = std::move(*readStatusList(bytes));
    }
    kept.list = std::make_shared<const ReadStatusList>(std::move(list));
    return kept;
}

std::optional<StatusShelf::Kept> StatusShelf::workbook(const FolderReading& reading,
                                                       const DocumentRecord& record) {
    // As the walk saw it: a workbook read before is not opened again.
    const std::string& relative = record.relative;
    if (const auto found = kept_.find(relative);
        found != kept_.end() && found->second.identity == record.identity)
        return found->second;
    if (const auto asked = asked_.find(relative);
        asked != asked_.end() && asked->second == record.identity)
        return std::nullopt;
    FileDescriptor file = openBeneath(reading.rootFd()->get(), relative);
    struct stat status {};
    if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // Kept by what was opened; until the walk sees the same, it is asked
    // for again.
    const FileIdentity identity = identityOf(status);
    asked_[relative] = identity;
    auto shared = std::make_shared<FileDescriptor>(std::move(file));
    workbooks_.post([this, relative, identity, changed = status.st_mtim.tv_sec, shared] {
        readWorkbook(relative, identity, changed, std::move(*shared));
    });
    return std::nullopt;
}

void StatusShelf::readWorkbook(const std::string& relative, FileIdentity identity,
                               std::time_t changed, FileDescriptor file) {
    Kept kept{identity, nullptr};
    ReadStatusList list{relative, changed, {}};
    SheetOutcome sheet;
    if (identity.bytes > mostListBytes) {
        sheet.failure = tooLarge();
    } else {
        sheet = readSheet_(file.get());
        // Stopping, or no reader to start: not asked again until it changes.
        if (sheet.startFailed) return;
    }
    if (sheet.csv) {
        if (auto read = readStatusList(*sheet.csv)) {
            list.list = std::move(*read);
            kept.list = std::make_shared<const ReadStatusList>(std::move(list));
        }
    } else {
        list.list.problems.push_back({0, "无法作为状态表读取：" + sheet.failure});
        list.unread = true;
        kept.list = std::make_shared<const ReadStatusList>(std::move(list));
    }
    {
        const std::lock_guard lock(mutex_);
        read_.emplace_back(relative, std::move(kept));
    }
    if (told_) told_();
}

bool StatusShelf::arrived() const {
    const std::lock_guard lock(mutex_);
    return !read_.empty();
}

Editions::Lists StatusShelf::lists(const FolderReading& reading) {
    {
        const std::lock_guard lock(mutex_);
        for (auto& [relative, kept] : read_) {
            const auto asked = asked_.find(relative);
            if (asked != asked_.end() && asked->second == kept.identity) asked_.erase(asked);
            kept_.insert_or_assign(relative, std::move(kept));
        }
        read_.clear();
    }
    std::map<std::string, Kept> seen;
    for (const auto& [folder, entries] : reading.folders())
        for (const auto& [name, entry] : entries.entries) {
            if (!isStatusListFormat(name)) continue;
            const std::string relative = pathIn(folder, name);
            // A CSV file is never a document: one not hidden or unreadable
            // is a file of data, by its name. A workbook is a document until
            // it is read.
            std::optional<Kept> kept;
            if (entry.kind == FolderReading::Entry::skipped &&
                entry.why == SkippedFile::notDocument)
                kept = readCsv(reading, relative);
            else if (entry.kind == FolderReading::Entry::document && readSheet_)
                kept = workbook(reading, *entry.record);
            if (kept) seen.emplace(relative, std::move(*kept));
        }
    kept_ = std::move(seen);
    Editions::Lists lists;
    for (const auto& [relative, kept] : kept_)
        if (kept.list) lists.push_back(kept.list);
    return lists;
}

}  // namespace osmerin::docsite
