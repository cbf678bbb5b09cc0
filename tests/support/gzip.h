#pragma once

#include <string>

namespace osmerin::testing {

// `bytes` in gzip form, as a Content-Encoding: gzip body carries them.
std::string gzipped(const std::string& bytes);

}  // namespace osmerin::testing
