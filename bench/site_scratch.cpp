#include "bench/site_scratch.h"

#include <cstdlib>

namespace osmerin::bench {
namespace fs = std::filesystem;

SiteScratch::SiteScratch(const std::string& prefix)
    : folder_(prefix), library_(folder_.path() / "library") {
    // The sites' stores are the bench's own, removed with it.
    setenv("XDG_CACHE_HOME", (path() / "cache").c_str(), 1);
    unsetenv("CACHE_DIRECTORY");
    // nginx's workers may run as another user: everything readable.
    fs::permissions(path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    for (int i = 1; i <= 20; ++i)
        testing::makeFile(library_ / ("GB_T 1." + std::to_string(i) + "-2020 标准化工作导则.pdf"),
                          1000);
    testing::makeFile(library_ / bigFileName, bigFileBytes);  // sparse
}

}  // namespace osmerin::bench
