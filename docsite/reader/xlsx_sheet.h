// An Excel workbook's (XLSX) first sheet as CSV text, UTF-8: a status list
// kept in Excel, read as one kept as CSV is. A cell formatted as a date is
// written YYYY-MM-DD; rows the sheet skips stay as empty lines, so that rows
// keep the numbers the sheet shows. Runs only inside the contained reader.
#pragma once

#include <cstddef>
#include <string>

namespace osmerin::docsite {

// Stops after the row that takes the text past `most` bytes: the site names
// a sheet larger than that as too large. Throws ReaderExit::notReadable
// where it is no workbook.
std::string firstSheetCsv(const char* data, std::size_t size, std::size_t most);

}  // namespace osmerin::docsite
