// A PDF's text as poppler reads it: the lines of its first pages with the
// size of their type, for its cover, and the text of every page, for
// searching. Runs only inside the contained reader.
#pragma once

#include <poppler-document.h>
#include <poppler-page.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "docsite/reader/cover.h"
#include "docsite/reader/reading_report.h"

namespace osmerin::docsite {

// What a document's pages say: the lines of its first pages, with the
// size of their type, its own Title, and all its text.
struct DocumentPages {
    std::shared_ptr<poppler::document> document;  // a PDF's, for its pictures
    std::vector<PageLine> coverLines;             // of pages 1 to 3
    std::string infoTitle;
    std::string text;  // at most mostText bytes
};

// Appends at most what keeps `text` within mostText, cut where a character
// begins: true while there is room.
bool appendWithin(std::string& text, std::string_view more);

// Throws ReaderExit::notReadable or ::locked where poppler cannot read it.
DocumentPages readPdf(const char* data, std::size_t size);

// Whether the page shows anything at all (a picture, drawn type, a line):
// a blank page is no scan to read by OCR.
bool showsAnything(const poppler::page& page);

}  // namespace osmerin::docsite
