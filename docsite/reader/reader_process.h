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

#include "docsite/reader/reading_report.h"

namespace osmerin::docsite {

struct ReaderSettings {
    std::filesystem::path program;  // osmerin-read
    std::chrono::milliseconds wallClock = std::chrono::seconds(60);
    // Resident memory, watched from here as well: the reader's own limit on
    // its address space is the first wall, this the second.
    std::size_t mostResident = std::size_t{1} << 30;
    // Whether a cover that is a picture is read by OCR.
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
// start) in a reader of its own; stops it at once when `cancelled` is set,
// with no outcome but startFailed.
ReadOutcome readInReader(int document, const ReaderSettings& settings,
                         const std::atomic<bool>* cancelled = nullptr);

// The reader beside `program` (the running site), else where the package
// installs it; empty when neither is there.
std::filesystem::path readerBeside(const std::filesystem::path& program);

}  // namespace osmerin::docsite
