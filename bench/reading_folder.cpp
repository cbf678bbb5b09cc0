/*
 * Makes the PDF folders that the bench reads, and the clause text inside them. Both folders take
 * their body text from clauses(), which derives sentences from a seed by arithmetic alone.
 * readingFolder() hands that text to the tests' PDF writer, while otherProducerFolder() has
 * Chromium print it from HTML and poppler's tools split and join the pages. Each folder sits in a
 * function's static Scratch: the first call builds it, later calls return the same path, and it is
 * removed when statics are destroyed at normal exit.
 */
#include "bench/reading_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bench/library_folder.h"
#include "tests/support/pdf_maker.h"

extern char** environ;

namespace osmerin::bench {
namespace fs = std::filesystem;

// Stops at the first line that brings the total to `bytes`, so the result overshoots by less than
// one line, and 0 gives no lines.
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

namespace {

// A folder removed when the bench ends.
struct Scratch {
    fs::path path;
    ~Scratch() {
        std::error_code ignored;
        // An empty path stands for a folder that could not be filled. The error_code overload
        // keeps a failed removal from throwing out of the destructor.
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

fs::path madeFolder(const char* prefix) {
    std::string made = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(made.data()) == nullptr) std::abort();
    return made;
}

// Runs `argv` (no shell), quietly: whether it ended well.
bool ran(std::vector<std::string> argv) {
    // Holds pointers into argv's strings, so argv must stay unchanged until the spawn returns.
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&quiet);
    // status is still -1 when nothing was spawned; a wait status of 0 means exit code 0, so a
    // signal or another code counts as failure.
    return status == 0;
}

// One standard's three pages as HTML: a cover as national standards lay
// theirs out, its title over one or two lines, then clauses.
std::string documentPages(int i) {
    const std::string subject = subjects[i % std::size(subjects)];
    const std::string kind = kinds[i % std::size(kinds)];
    const std::string title = i % 3 == 0 ? subject + "工程<br>" + kind : subject + kind;
    std::string html =
        "<section class=cover><p>ICS 91.080</p><p class=kind>中华人民共和国国家标准</p>"
        "<p class=number>GB/T " +
        std::to_string(30000 + i) + "—2021</p><p class=replaced>代替 GB/T " +
        std::to_string(30000 + i) + "—2011</p><h1>" + title + "</h1><p>Code for the works of " +
        std::to_string(i) +
        "</p><p class=dates>2021-04-09 发布 2021-11-01 实施</p><p>国家市场监督管理总局 发布</p>"
        "</section>";
    const auto text = clauses(i, 2 * 1800);
    for (std::size_t page = 0; page < 2; ++page) {
        html += "<section>";
        // Multiplying before halving loses no line of an odd count: of 45 lines, the first page
        // takes 0 to 21 and the second 22 to 44.
        for (std::size_t j = page * text.size() / 2; j < (page + 1) * text.size() / 2; ++j)
            html += "<p>" + text[j] + "</p>";
        html += "</section>";
    }
    return html;
}

}  // namespace

const fs::path& otherProducerFolder() {
    static const Scratch folder{[] {
        const fs::path made = madeFolder("osmerin-bench-producer");
        const fs::path work = madeFolder("osmerin-bench-producer-work");
        // Removes the work folder on every return from the lambda; `made` is left to the static
        // Scratch.
        const Scratch cleaned{work};
        std::string html =
            "<!doctype html><html lang=zh-CN><head><meta charset=utf-8><style>"
            "body{font-family:'Noto Serif CJK SC',serif;font-size:10.5pt}"
            "section{page-break-after:always}.cover{text-align:center}"
            ".kind{font-size:22pt;margin-top:3cm}.number{font-size:14pt;text-align:right}"
            ".replaced{font-size:10pt;text-align:right}h1{font-size:26pt;margin:4cm 0 1cm}"
            ".dates{margin-top:8cm}</style></head><body>";
        for (int i = 0; i < otherProducerFiles; ++i) html += documentPages(i);
        html += "</body></html>";
        std::ofstream(work / "all.html") << html;
        const bool printed =
            ran({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + (work / "profile").native(), "--no-pdf-header-footer",
                 "--print-to-pdf=" + (work / "all.pdf").native(),
                 "file://" + (work / "all.html").native()}) &&
            ran({"pdfseparate", (work / "all.pdf").native(), (work / "page-%d.pdf").native()});
        // Each document must print as exactly three pages, numbered from 1 across the whole job:
        // document 2 is pages 7, 8 and 9, joined as IMG_4002.pdf.
        for (int i = 0; printed && i < otherProducerFiles; ++i) {
            std::vector<std::string> unite{"pdfunite"};
            for (int page = 1; page <= 3; ++page)
                unite.push_back(
                    (work / ("page-" + std::to_string(3 * i + page) + ".pdf")).native());
            unite.push_back((made / ("IMG_" + std::to_string(4000 + i) + ".pdf")).native());
            if (!ran(unite)) break;
        }
        // All or nothing: a failed tool or a short count gives an empty path. The folder is
        // removed here because Scratch skips an empty path.
        if (static_cast<int>(std::distance(fs::directory_iterator(made), {})) !=
            otherProducerFiles) {
            fs::remove_all(made);
            return fs::path();
        }
        return made;
    }()};
    return folder.path;
}

const fs::path& readingFolder() {
    static const Scratch folder{[] {
        const fs::path made = madeFolder("osmerin-bench-reading");
        for (int i = 0; i < readingFiles; ++i) {
            std::vector<testing::PdfPage> body;
            const auto text = clauses(i, 8 * 1500);
            for (std::size_t at = 0; at < text.size(); at += 30) {
                testing::PdfPage page;
                for (std::size_t j = at; j < text.size() && j < at + 30; ++j)
                    page.push_back({text[j], 10});
                body.push_back(std::move(page));
            }
            // Numbers start at 20000 here and at 30000 in the other folder, so the two sets do not
            // overlap.
            const std::string number = "GB/T " + std::to_string(20000 + i) + "—2020";
            testing::writeTextPdf(
                made / ("scan" + std::to_string(1000 + i) + ".pdf"),
                testing::standardPages(
                    number,
                    {std::string(subjects[i % std::size(subjects)]) + kinds[i % std::size(kinds)]},
                    body));
        }
        return made;
    }()};
    return folder.path;
}

}  // namespace osmerin::bench
