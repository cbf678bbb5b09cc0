#include "docsite/library/status_shelf.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "docsite/library/file_descriptor.h"
#include "docsite/names/document_formats.h"

namespace osmerin::docsite {
namespace {

// Larger than the national catalogue's whole export; a larger file is named
// as too large rather than read into memory.
constexpr std::size_t largestList = 32 << 20;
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

}  // namespace

std::optional<StatusShelf::Kept> StatusShelf::read(const FolderReading& reading,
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
    if (size > largestList) {
        list.list.problems.push_back(
            {0, "文件大于 " + std::to_string(largestList >> 20) + " MB，未读"});
    } else if (!readUpTo(file.get(), size, bytes)) {
        list.list.problems.push_back({0, "读取时出错：" + reasonText(errno)});
    } else {
        list.list = std::move(*readStatusList(bytes));
    }
    kept.list = std::make_shared<const ReadStatusList>(std::move(list));
    return kept;
}

Editions::Lists StatusShelf::lists(const FolderReading& reading) {
    std::map<std::string, Kept> seen;
    for (const auto& [folder, entries] : reading.folders())
        for (const auto& [name, entry] : entries.entries) {
            // Not one hidden or unreadable: a file of data, by its name.
            if (entry.kind != FolderReading::Entry::skipped ||
                entry.why != SkippedFile::notDocument || !isStatusListFormat(name))
                continue;
            const std::string relative = pathIn(folder, name);
            if (auto kept = read(reading, relative)) seen.emplace(relative, std::move(*kept));
        }
    kept_ = std::move(seen);
    Editions::Lists lists;
    for (const auto& [relative, kept] : kept_)
        if (kept.list) lists.push_back(kept.list);
    return lists;
}

}  // namespace osmerin::docsite
