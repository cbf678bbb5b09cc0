// A folder of 100,000 empty files named as offices name them, 1,000 to a
// folder: made once, on first use, and removed when the bench ends.
#pragma once

#include <filesystem>

namespace osmerin::bench {

constexpr int libraryFiles = 100'000;

const std::filesystem::path& libraryFolder();

}  // namespace osmerin::bench
