// What the reader sends back over its pipe, and how the site reads it:
// fields with their lengths, so that no text in a document can pass for
// another field or for the end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "docsite/editions/edition_facts.h"

namespace osmerin::docsite {

// Raised whenever what is read from a document, or kept of it, changes:
// documents read by another version are read again.
constexpr int readerVersion = 3;

// The most of a document's text that is kept and searched.
constexpr std::size_t mostText = 1 << 20;

// Whether a document's first bytes begin a zip, as a Word document's do:
// the site starts the full reader for it, which reads it as one.
bool isZip(const char* data, std::size_t size);

struct DocumentText {
    std::string number;  // from its cover, in its normal form
    std::string title;
    std::string text;         // at most mostText bytes, UTF-8
    bool byOcr = false;       // the cover was read from its picture
    bool scanned = false;     // a PDF whose first page is a picture
    EditionFacts facts = {};  // what its cover says of its edition
};

// How the reader ends, each a reason a page gives.
enum class ReaderExit : int {
    read = 0,
    notReadable = 2,  // damaged, or no PDF
    locked = 3,       // a password
    outOfMemory = 4,
    notContained = 5,  // the limits could not be put in place: nothing was read
};

std::string reportOf(const DocumentText& read);
// Nothing for anything but a whole report of this version.
std::optional<DocumentText> readReport(std::string_view report);

}  // namespace osmerin::docsite
