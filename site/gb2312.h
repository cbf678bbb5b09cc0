// GB2312 (EUC-CN) bytes to UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace osmerin {

// Never fails: each byte that does not begin a valid character becomes one
// U+FFFD and decoding resumes at the next byte.
std::string decodeGB2312(std::string_view bytes);

}  // namespace osmerin
