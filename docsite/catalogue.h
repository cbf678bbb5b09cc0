// The local document site's catalogue of standards.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace osmerin::docsite {

struct Standard {
    std::string id;      // document number, decimal digits
    std::string number;  // e.g. "GB/T 1.1-2020"
    std::string title;
};

// number<TAB>title lines; '#' starts a comment line. Throws on a bad line.
std::vector<Standard> readCatalogue(std::istream& in);
std::vector<Standard> loadCatalogue(const std::string& path);

// Where `query` occurs in `number`, ignoring case and blanks: the byte range
// of `number` that matched. An empty query matches with an empty range.
struct Match {
    std::size_t from;
    std::size_t to;
};
std::optional<Match> findNumber(std::string_view number, std::string_view query);

const Standard* findById(const std::vector<Standard>& catalogue, std::string_view id);

}  // namespace osmerin::docsite
