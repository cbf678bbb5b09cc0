// What the site's pages weigh as they go to a browser, and what making a
// long result page costs: the pages of a library's documents as people
// search them (statuses, folders, passages), not samples.
#pragma once

#include <string>

namespace osmerin::bench {

// GB2312 bytes of a result page of `entries` library documents, as found
// by number, title and text.
std::string libraryResultPage(int entries);

// The home page with its stylesheet, and a 20-entry result page, in KB.
void printPageWeights();

}  // namespace osmerin::bench
