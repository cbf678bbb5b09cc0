/*
 * Turns a text list of sample standards into listed documents, and answers searches, lookups and
 * downloads from that list. An entry's ID comes from its position among the entries read, so
 * inserting one renumbers those after it. Searches compare numbers, not titles, and a download is
 * text made on the spot from the entry.
 */
#include "docsite/library/catalogue.h"

#include "docsite/names/standard_number.h"

#include <fstream>
#include <stdexcept>

namespace osmerin::docsite {
namespace {

// The first entry gets "10001" and the third "10003"; blank and comment lines use up no ID.
constexpr int firstId = 10001;

}  // namespace

std::vector<ListedDocument> readCatalogue(std::istream& in) {
    std::vector<ListedDocument> catalogue;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        // getline leaves the '\r' of a CRLF ending, which would otherwise stay in the title.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const auto tab = line.find('\t');
        // Number and title must both hold something; only the first tab divides them, so later
        // ones stay in the title.
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            throw std::runtime_error("catalogue line " + std::to_string(lineNumber) +
                                     ": expected number<TAB>title");
        catalogue.push_back({.docID = std::to_string(firstId + static_cast<int>(catalogue.size())),
                             .number = line.substr(0, tab),
                             .title = line.substr(tab + 1),
                             .sample = true});
    }
    return catalogue;
}

std::vector<ListedDocument> loadCatalogue(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read catalogue " + path);
    return readCatalogue(in);
}

std::string sampleFile(const ListedDocument& sample) {
    return sample.number + " " + sample.title +
           "\n本文件由本地标准文献站生成，是示例文献，并非真实标准。\n";
}

Documents::Found Catalogue::search(const Query& query, std::size_t first, std::size_t count) const {
    Found found;
    const std::vector<std::string> keys = query.keys.all();
    // A sample may match several keys, but is counted and shown once, under the first that finds
    // it.
    std::vector<bool> listed(samples_.size(), false);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            if (listed[i] || !findKey(samples_[i].number, keys[k])) continue;
            listed[i] = true;
            // With first 20 and count 10, matches 20 to 29 are copied while total counts on.
            // Subtracting avoids the overflow that first + count could meet.
            if (found.total >= first && found.total - first < count) {
                ListedDocument& shown = found.shown.emplace_back(samples_[i]);
                shown.foundBy =
                    k > 0 ? ListedDocument::FoundBy::kin : ListedDocument::FoundBy::number;
                shown.marked = query.markIn(shown.number);
            }
            ++found.total;
        }
    }
    return found;
}

std::optional<ListedDocument> Catalogue::find(std::string_view docID) const {
    for (const auto& sample : samples_)
        if (sample.docID == docID) return sample;
    return std::nullopt;
}

std::optional<DocumentFile> Catalogue::file(std::string_view docID) const {
    const auto sample = find(docID);
    if (!sample) return std::nullopt;
    return DocumentFile{.open = std::nullopt, .written = sampleFile(*sample)};
}

}  // namespace osmerin::docsite
