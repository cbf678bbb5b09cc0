// A test's file handed to what reads it by its descriptor, as the library
// hands a document to a reader.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace osmerin::testing {

// What `read` makes of the file at `path`, open for reading meanwhile.
template <typename Read>
auto readOpen(const std::filesystem::path& path, Read&& read) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    auto outcome = read(fd);
    close(fd);
    return outcome;
}

}  // namespace osmerin::testing
