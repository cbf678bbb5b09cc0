#include "docsite/library/document_readings.h"

#include <algorithm>

#include "docsite/names/ascii.h"
#include "docsite/names/reading_form.h"
#include "docsite/names/standard_number.h"
#include "docsite/reader/reading_report.h"

namespace osmerin::docsite {
namespace {

// Whether a name without a number holds a title of its own, not what a
// scanner, a browser or an office program called the file (扫描件0001,
// 下载 (3), 新建 Microsoft Word 文档, 文档1): four Han characters besides
// those words.
bool isRealTitle(std::string title) {
    for (const std::string_view made : {"新建", "文档", "下载", "扫描", "副本", "未命名", "图片"})
        for (std::size_t at; (at = title.find(made)) != std::string::npos;)
            title.erase(at, made.size());
    return hanCount(title) >= 4;
}

// Without blanks, for titles compared.
std::string unspaced(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

bool isReadableFormat(std::string_view relative) {
    const auto endsWith = [&](std::string_view extension) {
        if (relative.size() < extension.size()) return false;
        const std::string_view end = relative.substr(relative.size() - extension.size());
        return std::equal(end.begin(), end.end(), extension.begin(),
                          [](char a, char b) { return upper(a) == b; });
    };
    return endsWith(".PDF") || endsWith(".DOCX");
}

DocumentRecord listedRecord(const DocumentRecord& named, const StoredReading& read) {
    DocumentRecord listed = named;
    if (!read.failure.empty()) return listed;
    if (named.number.empty() && !read.number.empty()) {
        listed.number = read.number;
        listed.key = numberKey(read.number);
        listed.codeLength = codeLength(read.number);
    } else if (!read.number.empty()) {
        const std::string key = numberKey(read.number);
        if (key != named.key) listed.otherKey = key;
    }
    // A name without a number names the file (scan0001.pdf, 下载 (3).pdf)
    // unless it holds a real title: that stays, but where the cover gives
    // the same standard's title in full; a cover with no number never
    // retitles a name that holds Chinese.
    const bool fuller = unspaced(read.title).find(unspaced(named.title)) != std::string::npos;
    const bool nameTitled = !named.number.empty()
                                ? !named.title.empty()
                                : (read.number.empty() && hanCount(named.title) > 0) ||
                                      (isRealTitle(named.title) && !fuller);
    if (!read.title.empty() && !nameTitled) {
        listed.title = read.title;
        listed.titleByOcr = read.byOcr;
    }
    return listed;
}

void DocumentReadings::keep(StoredReading reading) {
    const std::uint64_t docID = reading.docID;
    // What its cover says is read once, not at each index made.
    EditionFacts facts = readCoverFacts(reading.facts);
    byDocID_.insert_or_assign(docID, Kept{std::move(reading), std::move(facts), nullptr, nullptr});
}

template <typename Kept, typename ByDocID>
Kept* DocumentReadings::current(ByDocID& byDocID, std::uint64_t docID,
                                const DocumentRecord& named) {
    const auto found = byDocID.find(docID);
    if (found == byDocID.end()) return nullptr;
    const StoredReading& reading = found->second.reading;
    if (reading.identity != named.identity || reading.readerVersion != readerVersion)
        return nullptr;
    return &found->second;
}

bool DocumentReadings::holds(std::uint64_t docID, const DocumentRecord& named) const {
    return current<const Kept>(byDocID_, docID, named) != nullptr;
}

const std::shared_ptr<const DocumentRecord>& DocumentReadings::listed(
    std::uint64_t docID, const std::shared_ptr<const DocumentRecord>& named) {
    Kept* kept = current<Kept>(byDocID_, docID, *named);
    if (kept == nullptr) return named;
    if (kept->from != named) {
        kept->from = named;
        kept->listed = std::make_shared<const DocumentRecord>(listedRecord(*named, kept->reading));
    }
    return kept->listed;
}

const std::string* DocumentReadings::failure(std::uint64_t docID,
                                             const DocumentRecord& named) const {
    const Kept* kept = current<const Kept>(byDocID_, docID, named);
    return kept != nullptr && !kept->reading.failure.empty() ? &kept->reading.failure : nullptr;
}

const EditionFacts* DocumentReadings::coverFacts(std::uint64_t docID,
                                                 const DocumentRecord& named) const {
    const Kept* kept = current<const Kept>(byDocID_, docID, named);
    return kept != nullptr && !kept->reading.facts.empty() ? &kept->facts : nullptr;
}

}  // namespace osmerin::docsite
