// The text of an HTTP header field's value.
#pragma once

#include <string_view>

namespace osmerin::docsite {

// Without the blanks and tabs HTTP allows around a value or a list element.
inline std::string_view withoutBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace osmerin::docsite
