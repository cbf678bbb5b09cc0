// Word documents (DOCX) and Excel workbooks (XLSX) made at test time: a zip
// of the XML parts a reader looks at, as Word and Excel write them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace osmerin::testing {

struct DocxParagraph {
    std::string text;
    std::string style;   // "Heading1", "Title", or none
    int halfPoints = 0;  // the runs' size, where given
};

// A document of `paragraphs`, its core properties' title `title` (none
// where empty).
void writeDocx(const std::filesystem::path& path, const std::vector<DocxParagraph>& paragraphs,
               const std::string& title = {});

// A document whose body inflates to `inflated` bytes of one paragraph.
void writeInflatingDocx(const std::filesystem::path& path, std::size_t inflated);

// A cell as Excel keeps it.
struct XlsxCell {
    enum Kind {
        shared,       // text, among the workbook's shared strings
        inlineText,   // text in the cell itself, as some exporters write it
        number,       // a number, in the general format
        date,         // a date's serial number, in Excel's own date format
        chineseDate,  // the same in a format of the workbook's: 2019年3月13日
    };
    Kind kind;
    std::string value;
};

// A row as the sheet numbers it (from 1), and its cells from column A on;
// an empty value is a cell left out, as Excel leaves it.
struct XlsxRow {
    std::size_t number;
    std::vector<XlsxCell> cells;
};

// A workbook whose first sheet (by its order, written as the second part,
// as it is after sheets were moved) holds `rows`, and whose other sheet
// holds `otherRows`; dates counted from 1904 where `from1904`.
void writeXlsx(const std::filesystem::path& path, const std::vector<XlsxRow>& rows,
               const std::vector<XlsxRow>& otherRows = {}, bool from1904 = false);

// A workbook whose first sheet inflates to `inflated` bytes of empty cells.
void writeInflatingXlsx(const std::filesystem::path& path, std::size_t inflated);

}  // namespace osmerin::testing
