// The local document site's pages, as UTF-8 HTML (encoded when served).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "docsite/catalogue.h"

namespace osmerin::docsite {

std::string htmlEscaped(std::string_view text);

// The search result page for a typed number: one result span for each of
// the standards found for it.
std::string resultPage(const std::vector<const Standard*>& found, std::string_view query);
// A standard's page with the link to its file: a library document's own
// file, or the catalogue's generated one.
std::string downloadPage(const Standard& standard);
std::string notFoundPage();
// The small generated file a download delivers.
std::string documentFile(const Standard& standard);

}  // namespace osmerin::docsite
