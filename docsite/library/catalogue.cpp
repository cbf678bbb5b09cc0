#include "docsite/library/catalogue.h"

#include "docsite/names/standard_number.h"

#include <fstream>
#include <stdexcept>

namespace osmerin::docsite {
namespace {

constexpr int firstId = 10001;

}  // namespace

std::vector<Standard> readCatalogue(std::istream& in) {
    std::vector<Standard> catalogue;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            throw std::runtime_error("catalogue line " + std::to_string(lineNumber) +
                                     ": expected number<TAB>title");
        catalogue.push_back({.id = std::to_string(firstId + static_cast<int>(catalogue.size())),
                             .number = line.substr(0, tab),
                             .title = line.substr(tab + 1),
                             .sample = true});
    }
    return catalogue;
}

std::vector<Standard> loadCatalogue(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read catalogue " + path);
    return readCatalogue(in);
}

std::vector<const Standard*> findStandards(const std::vector<Standard>& catalogue,
                                           std::string_view query) {
    std::vector<const Standard*> found;
    const std::string key = searchKey(query);
    for (const auto& standard : catalogue)
        if (findKey(standard.number, key)) found.push_back(&standard);
    return found;
}

const Standard* findById(const std::vector<Standard>& catalogue, std::string_view id) {
    for (const auto& standard : catalogue)
        if (standard.id == id) return &standard;
    return nullptr;
}

}  // namespace osmerin::docsite
