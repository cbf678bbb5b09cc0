// A scratch folder for the sites the bench runs beside nginx: their stores
// the bench's own, everything in it readable by nginx's workers, and a
// library of 20 small documents and one of 1 GB.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace osmerin::bench {

inline constexpr long long bigFileBytes = 1LL << 30;
inline constexpr const char* bigFileName = "GB 99999-2020 大文件.pdf";

class SiteScratch {
  public:
    explicit SiteScratch(const std::string& prefix);
    const std::filesystem::path& path() const { return folder_.path(); }
    // The library: GB/T 1.1 to 1.20, small, and bigFileName, sparse.
    const std::filesystem::path& library() const { return library_; }

  private:
    const testing::TempFolder folder_;
    const std::filesystem::path library_;
};

}  // namespace osmerin::bench
