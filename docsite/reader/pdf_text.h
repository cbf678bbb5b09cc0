// A PDF's text as poppler reads it: the lines of its first pages with the
// size of their type, for its cover, and the text of every page, for
// searching. Runs only inside the contained reader.
#pragma once

#include <poppler-document.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "docsite/reader/cover.h"
#include "docsite/reader/reading_report.h"

namespace osmerin::docsite {

struct PdfText {
    std::shared_ptr<poppler::document> document;  // for its pictures, where it has no text
    std::vector<PageLine> coverLines;             // of pages 1 to 3
    std::string infoTitle;
    std::string text;  // at most mostText bytes
};

// Throws ReaderExit::notReadable or ::locked where poppler cannot read it.
PdfText readPdf(const char* data, std::size_t size);

}  // namespace osmerin::docsite
