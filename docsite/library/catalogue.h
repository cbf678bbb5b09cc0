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

// A document as the site lists it: one of the catalogue's samples, or a
// file of a person's folder.
struct ListedDocument {
    std::string docID;   // decimal digits, in the links to it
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
std::vector<ListedDocument> readCatalogue(std::istream& in);
std::vector<ListedDocument> loadCatalogue(const std::string& path);

// The standards whose number `query` matches (findNumber), in order.
std::vector<const ListedDocument*> findDocuments(const std::vector<ListedDocument>& catalogue,
                                                 std::string_view query);

const ListedDocument* findByDocID(const std::vector<ListedDocument>& catalogue,
                                  std::string_view docID);

}  // namespace osmerin::docsite
