#pragma once

#include <string>
#include <string_view>

namespace osmerin::docsite {

// UTF-8 HTML to GB2312; a character GB2312 lacks becomes a character
// reference (&#x20AC;), and a byte that is no character '?'.
std::string encodeGB2312(std::string_view text);

}  // namespace osmerin::docsite
