#include "docsite/library/document_readings.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "docsite/names/ascii.h"
#include "docsite/names/standard_number.h"
#include "docsite/reader/reading_report.h"

namespace osmerin::docsite {
namespace {

bool holdsHan(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        UChar32 c;
        U8_NEXT(text.data(), at, text.size(), c);
        UErrorCode status = U_ZERO_ERROR;
        if (c >= 0 && uscript_getScript(c, &status) == USCRIPT_HAN) return true;
    }
    return false;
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
    // A name without a number names the file, not the standard: a cover
    // that gives a number gives its title too (scan0001.pdf, 下载 (3).pdf),
    // as does any cover where the name's title holds no Chinese.
    const bool nameTitled =
        !named.number.empty() ? !named.title.empty() : read.number.empty() && holdsHan(named.title);
    if (!read.title.empty() && !nameTitled) {
        listed.title = read.title;
        listed.titleByOcr = read.byOcr;
    }
    return listed;
}

void DocumentReadings::keep(StoredReading reading) {
    const std::uint64_t docID = reading.docID;
    byDocID_.insert_or_assign(docID, Kept{std::move(reading), nullptr, nullptr});
}

const DocumentReadings::Kept* DocumentReadings::current(std::uint64_t docID,
                                                        const DocumentRecord& named) const {
    const auto found = byDocID_.find(docID);
    if (found == byDocID_.end()) return nullptr;
    const StoredReading& reading = found->second.reading;
    if (reading.identity != named.identity || reading.readerVersion != readerVersion)
        return nullptr;
    return &found->second;
}

bool DocumentReadings::holds(std::uint64_t docID, const DocumentRecord& named) const {
    return current(docID, named) != nullptr;
}

const std::shared_ptr<const DocumentRecord>& DocumentReadings::listed(
    std::uint64_t docID, const std::shared_ptr<const DocumentRecord>& named) const {
    const Kept* kept = current(docID, *named);
    if (kept == nullptr) return named;
    if (kept->from != named) {
        kept->from = named;
        kept->listed = std::make_shared<const DocumentRecord>(listedRecord(*named, kept->reading));
    }
    return kept->listed;
}

const std::string* DocumentReadings::failure(std::uint64_t docID,
                                             const DocumentRecord& named) const {
    const Kept* kept = current(docID, named);
    return kept != nullptr && !kept->reading.failure.empty() ? &kept->reading.failure : nullptr;
}

}  // namespace osmerin::docsite
