#include "docsite/library/catalogue.h"

#include "docsite/names/standard_number.h"

#include <fstream>
#include <stdexcept>

namespace osmerin::docsite {
namespace {

constexpr int firstId = 10001;

}  // namespace

std::vector<ListedDocument> readCatalogue(std::istream& in) {
    std::vector<ListedDocument> catalogue;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const auto tab = line.find('\t');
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

std::vector<const ListedDocument*> findDocuments(const std::vector<ListedDocument>& catalogue,
                                                 std::string_view query) {
    std::vector<const ListedDocument*> found;
    const std::string key = searchKey(query);
    for (const auto& sample : catalogue)
        if (findKey(sample.number, key)) found.push_back(&sample);
    return found;
}

const ListedDocument* findByDocID(const std::vector<ListedDocument>& catalogue,
                                  std::string_view docID) {
    for (const auto& sample : catalogue)
        if (sample.docID == docID) return &sample;
    return nullptr;
}

}  // namespace osmerin::docsite
