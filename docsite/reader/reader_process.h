// Starting the reader for one document and taking what it sends back, in
// the site's process: the reader is killed where it runs too long or grows
// too large, and whatever goes wrong with it loses that document alone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "docsite/editions/status_list.h"
#include "docsite/reader/reading_report.h"

namespace osmerin::docsite {

struct ReaderSettings {
    std::filesystem::path program;  // osmerin-read
    // osmerin-read-full, the same with Word documents and OCR: for those,
    // and for a PDF whose first page is a picture where `ocr` is set; none
    // where empty.
    std::filesystem::path fullProgram;
    std::chrono::milliseconds wallClock = std::chrono::seconds(60);
    // Resident memory, watched from here as well: the reader's own limit on
    // its address space is the first wall, this the second.
    std::size_t mostResident = std::size_t{1} << 30;
    bool ocr = true;
};

struct ReadOutcome {
    std::optional<DocumentText> read;
    // Why the document could not be read, as a page tells a person; empty
    // when it was read.
    std::string failure;
    // The reader could not be started at all: no fault of the document's,
    // so it is read again later rather than recorded.
    bool startFailed = false;
};

// Reads the document open as `document` (a regular file, read from its
// start) in a reader of its own (the full one for a zip, as Word documents
// are), and a scan's cover in a second, full one; stops it at once when
// `cancelled` is set, with no outcome but startFailed.
ReadOutcome readInReader(int document, const ReaderSettings& settings,
                         const std::atomic<bool>* cancelled = nullptr);

struct SheetOutcome {
    // The workbook's first sheet as CSV (UTF-8), at most mostListBytes.
    std::optional<std::string> csv = std::nullopt;
    // Why it could not be read (damaged, no workbook, too large), as a page
    // tells a person; empty when it was.
    std::string failure = {};
    // As for a document: no fault of the workbook's.
    bool startFailed = false;
};

// Reads the Excel workbook open as `document` in a full reader of its own:
// its first sheet, for a status list kept in Excel.
SheetOutcome readSheetInReader(int document, const ReaderSettings& settings,
                               const std::atomic<bool>* cancelled = nullptr);

// The readers beside `program` (the running site), else where the package
// installs them; each empty where it is not there.
ReaderSettings readersBeside(const std::filesystem::path& program);

}  // namespace osmerin::docsite
