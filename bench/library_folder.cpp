/*
 * Creates a temporary folder of empty files with varied standard names on the first call and
 * returns the same path afterwards. A static object owns the folder and deletes it when the
 * program ends.
 */
#include "bench/library_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace osmerin::bench {

namespace fs = std::filesystem;

namespace {

// Removed with the bench: a destructor, as an atexit handler would run after
// the path it needs was destroyed.
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        std::error_code ignored;
        // The error code form reports a failed removal without throwing, which would end the
        // program from a destructor.
        fs::remove_all(path, ignored);
    }
};

}  // namespace

const fs::path& libraryFolder() {
    static const ScratchFolder folder{[] {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char made[] = "/tmp/osmerin-bench-library-XXXXXX";
        if (mkdtemp(made) == nullptr) std::abort();
        const fs::path root = made;
        const char* const codes[] = {"GB\xEF\xBC\x8FT ", "GBT", "GB_T ", "JB-T ", "GB ", "HG_T "};
        const char* const titles[] = {" 标准化工作导则 第1部分", " 金属材料 拉伸试验",
                                      "建筑结构荷载规范", " 食品安全国家标准"};
        const char* const extensions[] = {".pdf", ".pdf", ".docx", ".pdf"};
        for (int i = 0; i < libraryFiles; ++i) {
            const fs::path shelf = root / ("shelf " + std::to_string(i / 1000));
            // Files come in shelves of 1,000, and the first of each makes its directory before
            // writing into it.
            if (i % 1000 == 0) fs::create_directory(shelf);
            const std::string name = std::string(codes[i % 6]) + std::to_string(1000 + i) + "." +
                                     std::to_string(i % 7) + "-20" + std::to_string(10 + i % 14) +
                                     titles[i % 4] + " " + subjects[(i / 4) % std::size(subjects)] +
                                     kinds[(i / 4 / std::size(subjects)) % std::size(kinds)] +
                                     extensions[i % 4];
            std::ofstream(shelf / name).close();
        }
        return root;
    }()};
    return folder.path;
}

}  // namespace osmerin::bench
