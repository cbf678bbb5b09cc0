#include "bench/reading_folder.h"

#include <stdlib.h>

#include <cstdlib>

#include "bench/library_folder.h"
#include "tests/support/pdf_maker.h"

namespace osmerin::bench {
namespace fs = std::filesystem;

std::vector<std::string> clauses(int seed, std::size_t bytes) {
    std::vector<std::string> lines;
    std::size_t made = 0;
    for (unsigned i = static_cast<unsigned>(seed) * 7919u; made < bytes; ++i) {
        const std::string line = std::to_string(i % 9 + 1) + "." + std::to_string(i % 13 + 1) +
                                 " " + subjects[i % std::size(subjects)] + "工程的" +
                                 textWords[(i / 3) % std::size(textWords)] + "应符合" +
                                 kinds[(i / 7) % std::size(kinds)] + "的规定。";
        made += line.size();
        lines.push_back(line);
    }
    return lines;
}

const fs::path& readingFolder() {
    struct Scratch {
        fs::path path;
        ~Scratch() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static const Scratch folder{[] {
        char made[] = "/tmp/osmerin-bench-reading-XXXXXX";
        if (mkdtemp(made) == nullptr) std::abort();
        for (int i = 0; i < readingFiles; ++i) {
            std::vector<testing::PdfPage> body;
            const auto text = clauses(i, 8 * 1500);
            for (std::size_t at = 0; at < text.size(); at += 30) {
                testing::PdfPage page;
                for (std::size_t j = at; j < text.size() && j < at + 30; ++j)
                    page.push_back({text[j], 10});
                body.push_back(std::move(page));
            }
            const std::string number = "GB/T " + std::to_string(20000 + i) + "—2020";
            testing::writeTextPdf(
                fs::path(made) / ("scan" + std::to_string(1000 + i) + ".pdf"),
                testing::standardPages(
                    number,
                    {std::string(subjects[i % std::size(subjects)]) + kinds[i % std::size(kinds)]},
                    body));
        }
        return fs::path(made);
    }()};
    return folder.path;
}

}  // namespace osmerin::bench
