// Result entries picked out of the document site's search result page.
#pragma once

#include <functional>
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

// Calls found(markup) for each result element of the page, in document
// order, with the element written back in our one fixed form: attributes
// sorted by name, class names joined by one blank, void elements as <br/>.
void forEachResultMarkup(std::string_view pageText,
                         const std::function<void(std::string_view markup)>& found);

// ['a', 'b'] with the quoting and escapes the listing shows.
std::string listForm(const std::vector<std::string>& texts);

}  // namespace osmerin
