// What a document's page says in one of its fields (<dt>label</dt><dd>…),
// as text: its markup left out, the links' targets with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace osmerin::testing {

inline std::optional<std::string> fieldText(std::string_view page, std::string_view label) {
    const std::string opening = "<dt>" + std::string(label) + "</dt><dd>";
    const std::size_t from = page.find(opening);
    if (from == std::string_view::npos) return std::nullopt;
    const std::size_t start = from + opening.size();
    const std::size_t end = page.find("</dd>", start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string text;
    bool inTag = false;
    for (const char c : page.substr(start, end - start)) {
        if (c == '<') inTag = true;
        if (!inTag) text += c;
        if (c == '>') inTag = false;
    }
    return text;
}

}  // namespace osmerin::testing
