// The records of a CSV file as spreadsheets write it (RFC 4180): fields
// split by commas, quoted where they hold a comma, a quote or a line
// break, records ended by CRLF or LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace osmerin::docsite {

// Calls row(fields, number) for each record, numbered from 1 as a
// spreadsheet shows it (a quoted line break does not end a record); stops
// when row returns false.
template <typename Row>
void forEachCsvRow(std::string_view text, Row row);

// One record's fields from `at`, which it leaves at the next record.
std::vector<std::string> nextCsvRecord(std::string_view text, std::size_t& at);

template <typename Row>
void forEachCsvRow(std::string_view text, Row row) {
    std::size_t at = 0;
    for (std::size_t number = 1; at < text.size(); ++number)
        if (!row(nextCsvRecord(text, at), number)) return;
}

}  // namespace osmerin::docsite
