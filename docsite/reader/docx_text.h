// A Word document's text (DOCX, a zip of XML): its core properties' title,
// its paragraphs as lines (headings in large type, so that the first is
// taken for the title), and all its text. Runs only inside the contained
// reader.
#pragma once

#include <cstddef>

#include "docsite/reader/pdf_text.h"

namespace osmerin::docsite {

// Throws ReaderExit::notReadable where it is no Word document.
DocumentPages readDocx(const char* data, std::size_t size);

}  // namespace osmerin::docsite
