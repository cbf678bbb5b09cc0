// The records of a CSV file as spreadsheets write it (RFC 4180): fields
// split by commas, quoted where they hold a comma, a quote or a line
// break, records ended by CRLF or LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace osmerin::docsite {

// One record's fields from `at`, which it leaves at the next record; a
// quoted line break stays inside its record. Into `fields`, whose strings
// are reused from one record to the next.
void nextCsvRecord(std::string_view text, std::size_t& at, std::vector<std::string>& fields);

}  // namespace osmerin::docsite
