/*
 * Reads standards from tab-separated lines and finds them by number or by id. Numbers are compared
 * without blanks or case, yet a match is reported as a byte range of the original text.
 */
#include "docsite/catalogue.h"

#include <fstream>
#include <stdexcept>

namespace osmerin::docsite {
namespace {

// Ids follow the order of entries: the third gets 10003. Comments and empty lines use none up, but
// an entry inserted early shifts all later ids.
constexpr int firstId = 10001;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only ASCII letters change; the bytes of Chinese characters pass through as they are.
char folded(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text without blanks, case folded, and where each kept byte came from.
std::string normalized(std::string_view text, std::vector<std::size_t>* origins) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isBlank(text[i])) continue;
        out += folded(text[i]);
        if (origins != nullptr) origins->push_back(i);
    }
    return out;
}

}  // namespace

std::vector<Standard> readCatalogue(std::istream& in) {
    std::vector<Standard> catalogue;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        // The first tab divides the line; further ones stay in the title.
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            throw std::runtime_error("catalogue line " + std::to_string(lineNumber) +
                                     ": expected number<TAB>title");
        catalogue.push_back({std::to_string(firstId + static_cast<int>(catalogue.size())),
                             line.substr(0, tab), line.substr(tab + 1)});
    }
    return catalogue;
}

std::vector<Standard> loadCatalogue(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read catalogue " + path);
    return readCatalogue(in);
}

// For "GB/T 1.1-2020" and "t1.1", the needle "T1.1" stands at 3 in "GB/T1.1-2020"; its ends map
// back to bytes 3 and 7, giving the range 3 to 8, "T 1.1".
std::optional<Match> findNumber(std::string_view number, std::string_view query) {
    std::vector<std::size_t> origins;
    const std::string haystack = normalized(number, &origins);
    const std::string needle = normalized(query, nullptr);
    // Also catches a query of blanks alone, and keeps the index below from going under zero.
    if (needle.empty()) return Match{0, 0};
    const auto at = haystack.find(needle);
    if (at == std::string::npos) return std::nullopt;
    return Match{origins[at], origins[at + needle.size() - 1] + 1};
}

// The pointer leads into `catalogue` and holds only while that vector is unchanged; null when no
// id matches.
const Standard* findById(const std::vector<Standard>& catalogue, std::string_view id) {
    for (const auto& standard : catalogue)
        if (standard.id == id) return &standard;
    return nullptr;
}

}  // namespace osmerin::docsite
