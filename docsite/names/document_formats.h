// Which files are documents by their format alone: a file without a
// standard number in its name is listed by its title only when it is one.
#pragma once

#include <string_view>

namespace osmerin::docsite {

// Whether the name ends in the extension of a document format (PDF, Word,
// a CNKI file, ...), in any case.
bool isDocumentFormat(std::string_view fileName);

// Whether the name ends in the extension of data, code, configuration or a
// program (json, yaml, log, bin, exe, py, ...), in any case: never a
// document, even with a standard number in its name.
bool isNeverDocument(std::string_view fileName);

// Whether the name ends in the extension of a format status lists are kept
// in (CSV, or an Excel workbook, which is a document's format too), in any
// case.
bool isStatusListFormat(std::string_view fileName);

// Whether browsers show a file of this format themselves (PDF, plain text),
// by its name's extension in any case.
bool isShownByBrowsers(std::string_view fileName);

}  // namespace osmerin::docsite
