// Result entries picked out of the document site's search result page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace osmerin {

struct ResultEntry {
    int index;                // zero-based place in the listing
    std::string title;        // list form of the title captures, highlights removed
    std::string docID;        // decimal digits, possibly empty
    std::string downloadurl;  // what the entry's link opens
};

std::vector<ResultEntry> extractEntries(std::string_view pageText);

// ['a', 'b'] with the quoting and escapes the listing shows.
std::string listForm(const std::vector<std::string>& texts);

}  // namespace osmerin
