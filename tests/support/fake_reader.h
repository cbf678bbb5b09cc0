// A reader of a test's own in place of the document reader: a file holds
// "number|title|text", and anything else is a damaged document.
#pragma once

#include <unistd.h>

#include <string>

#include "docsite/reader/reader_process.h"

namespace osmerin::testing {

// What a file holds, as the fake reader reads it: "number|title|text".
inline std::string contentOf(int fd) {
    std::string content(4096, '\0');
    const ssize_t got = pread(fd, content.data(), content.size(), 0);
    content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return content;
}

inline docsite::ReadOutcome coverOf(const std::string& content) {
    const auto bar = content.find('|');
    const auto second = content.find('|', bar + 1);
    if (bar == std::string::npos || second == std::string::npos)
        return {.read = std::nullopt, .failure = "文件已损坏", .startFailed = false};
    return {.read = docsite::DocumentText{.number = content.substr(0, bar),
                                          .title = content.substr(bar + 1, second - bar - 1),
                                          .text = content.substr(second + 1)},
            .failure = {},
            .startFailed = false};
}

}  // namespace osmerin::testing
