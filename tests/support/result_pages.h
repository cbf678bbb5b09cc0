// Small result pages in the document site's shape, for window tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace osmerin::testing {

// (docID, link text) pairs as result spans, served GB2312-encoded with
// `status`.
std::string resultResponse(const std::vector<std::pair<std::string, std::string>>& results,
                           int status = 200);

}  // namespace osmerin::testing
