// osmerin-read: reads one document (a PDF or a Word document), given as its
// standard input, and writes what it found to its standard output
// (reportOf). The site starts one for each document, so that a document
// that crashes or exhausts it costs that document alone. osmerin-read-full
// --sheet writes an Excel workbook's first sheet as CSV instead, for a
// status list kept in Excel.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "docsite/reader/containment.h"
#include "docsite/reader/cover.h"
#include "docsite/reader/pdf_text.h"
#include "docsite/reader/reading_report.h"
#ifdef OSMERIN_READ_FULL
#include "docsite/editions/status_list.h"
#include "docsite/reader/docx_text.h"
#include "docsite/reader/scanned_cover.h"
#include "docsite/reader/xlsx_sheet.h"
#endif

using namespace osmerin::docsite;

// A build with AddressSanitizer checks for leaks at exit by stopping the
// process with ptrace from a process of its own, both of which the walls
// forbid: that check stays with the site's own tests.
#ifdef OSMERIN_ADDRESS_SANITIZED
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace {

int exitWith(ReaderExit why) {
    return static_cast<int>(why);
}

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool showsFirstPage(const poppler::document& document) {
    const std::unique_ptr<poppler::page> first(document.create_page(0));
    return first != nullptr && showsAnything(*first);
}

}  // namespace

int main(int argc, char** argv) {
    const bool sheet = argc == 2 && std::string_view(argv[1]) == "--sheet";
    // A write past the file-size limit (none allowed) fails, rather than
    // ending the reader: a library's chatter on a standard error that is a
    // file must not cost the document.
    signal(SIGXFSZ, SIG_IGN);
    if (const std::string trouble = containReader(ReaderLimits{}); !trouble.empty()) {
        std::fprintf(stderr, "osmerin-read: %s\n", trouble.c_str());
        return exitWith(ReaderExit::notContained);
    }
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode))
        return exitWith(ReaderExit::notReadable);
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) return exitWith(ReaderExit::notReadable);
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
    if (data == MAP_FAILED) return exitWith(ReaderExit::outOfMemory);
    try {
        const char* bytes = static_cast<const char*>(data);
#ifdef OSMERIN_READ_FULL
        if (sheet)
            return writeAll(STDOUT_FILENO, firstSheetCsv(bytes, size, mostListBytes))
                       ? 0
                       : exitWith(ReaderExit::notReadable);
        const bool word = isZip(bytes, size);
        const DocumentPages pages = word ? readDocx(bytes, size) : readPdf(bytes, size);
#else
        if (sheet) return exitWith(ReaderExit::notReadable);
        constexpr bool word = false;
        const DocumentPages pages = readPdf(bytes, size);
#endif
        Cover cover = readCover(pages.coverLines, pages.infoTitle);
        // A Word document's own title comes first, where a person gave it.
        if (word && isTitleOfItsOwn(pages.infoTitle)) cover.title = pages.infoTitle;
        // A PDF whose first page holds no text but shows something is a
        // scan: its cover is read by osmerin-read-full, the same reader
        // with OCR, which the site starts for these and for Word documents
        // alone.
        const bool scanned = pages.document != nullptr &&
                             (pages.coverLines.empty() || pages.coverLines.front().page != 1) &&
                             showsFirstPage(*pages.document);
#ifdef OSMERIN_READ_FULL
        if (scanned && canReadScans()) cover = readScannedCover(*pages.document, pages.infoTitle);
#endif
        const DocumentText read{
            std::move(cover.number), std::move(cover.title), pages.text, cover.byOcr, scanned,
            std::move(cover.facts)};
        return writeAll(STDOUT_FILENO, reportOf(read)) ? 0 : exitWith(ReaderExit::notReadable);
    } catch (ReaderExit why) {
        return exitWith(why);
    } catch (const std::bad_alloc&) {
        return exitWith(ReaderExit::outOfMemory);
    }
}
