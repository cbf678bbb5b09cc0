#pragma once

#include <string>
#include <string_view>

namespace osmerin::docsite {

// UTF-8 to GB2312; a character GB2312 lacks, or a bad byte, becomes '?'.
std::string encodeGB2312(std::string_view text);

}  // namespace osmerin::docsite
