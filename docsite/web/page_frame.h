// What every page of the site shares: its head with the stylesheet, the
// links and the search form at its top, the footer that says what the site
// serves, and text written into markup as text.
#pragma once

#include <string>
#include <string_view>

#include "docsite/web/pages.h"

namespace osmerin::docsite {

void appendEscaped(std::string& out, std::string_view text);

// A page's start, to the opening of its main part: `query` stands in the
// search form.
std::string pageHead(std::string_view title, std::string_view query = "");
// The main part's end, the footer and the page's end.
std::string pageTail(const SiteFacts& site);

}  // namespace osmerin::docsite
