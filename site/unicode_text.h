// Small UTF-8 helpers over ICU's character properties.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace osmerin {

// Splits at runs of Unicode White_Space, dropping empty pieces.
std::vector<std::string_view> splitAtWhiteSpace(std::string_view text);

}  // namespace osmerin
