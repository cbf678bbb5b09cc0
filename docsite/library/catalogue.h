// The local document site's catalogue of standards.
#pragma once

#include <cstdint>
#include <ctime>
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
    // A library document's file as it is now (unknown when it is gone).
    std::optional<std::uintmax_t> bytes = std::nullopt;
    std::optional<std::time_t> modified = std::nullopt;
    bool sample = false;  // one of the catalogue's, not a real document
};

// The catalogue's standards are samples: each one's file is a few lines the
// site writes itself (documentFile).
// number<TAB>title lines; '#' starts a comment line. Throws on a bad line.
std::vector<Standard> readCatalogue(std::istream& in);
std::vector<Standard> loadCatalogue(const std::string& path);

// The standards whose number `query` matches (findNumber), in order.
std::vector<const Standard*> findStandards(const std::vector<Standard>& catalogue,
                                           std::string_view query);

const Standard* findById(const std::vector<Standard>& catalogue, std::string_view id);

}  // namespace osmerin::docsite
