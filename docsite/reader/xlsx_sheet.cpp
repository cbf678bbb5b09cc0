#include "docsite/reader/xlsx_sheet.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "docsite/reader/office_parts.h"
#include "docsite/reader/reading_report.h"

namespace osmerin::docsite {
namespace {

// What Excel itself holds at most.
constexpr std::size_t mostRows = 1'048'576;
constexpr std::size_t mostColumns = 16'384;
// A sheet larger than this once inflated is taken for a zip bomb: no list
// of a catalogue's size comes near it.
constexpr std::size_t mostSheetXml = std::size_t{128} << 20;

struct Workbook {
    std::string firstSheet = "xl/worksheets/sheet1.xml";
    bool from1904 = false;  // dates count from 1904, as old Macs wrote them
};

bool isEmptyElement(xmlTextReader* reader) {
    return xmlTextReaderIsEmptyElement(reader) == 1;
}

bool isText(int type) {
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
           type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

// The first sheet in the workbook's order, where its relationships say it is.
Workbook workbookOf(const std::string& workbook, const std::string& relationships) {
    Workbook read;
    std::string firstID;
    if (const XmlReader reader = xmlReaderOf(workbook)) {
        while (xmlTextReaderRead(reader.get()) == 1) {
            if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) continue;
            const std::string_view name = localName(reader.get());
            if (name == "workbookPr") {
                const std::string date1904 = attribute(reader.get(), "date1904");
                read.from1904 = date1904 == "1" || date1904 == "true";
            }
            if (name == "sheet" && firstID.empty()) firstID = attribute(reader.get(), "id");
        }
    }
    if (firstID.empty()) return read;
    if (const XmlReader reader = xmlReaderOf(relationships)) {
        while (xmlTextReaderRead(reader.get()) == 1) {
            if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT ||
                localName(reader.get()) != "Relationship" ||
                attribute(reader.get(), "Id") != firstID)
                continue;
            const std::string target = attribute(reader.get(), "Target");
            if (!target.empty())
                read.firstSheet = target.starts_with('/') ? target.substr(1) : "xl/" + target;
            break;
        }
    }
    return read;
}

// The shared strings, each the text of its runs without their phonetic
// guides.
std::vector<std::string> sharedStringsOf(const std::string& xml) {
    std::vector<std::string> strings;
    const XmlReader reader = xmlReaderOf(xml);
    if (xml.empty() || !reader) return strings;
    bool inText = false;
    bool inPhonetic = false;
    while (xmlTextReaderRead(reader.get()) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const std::string_view name = localName(reader.get());
        if (type == XML_READER_TYPE_ELEMENT) {
            if (name == "si") strings.emplace_back();
            if (!isEmptyElement(reader.get())) {
                if (name == "t") inText = true;
                if (name == "rPh") inPhonetic = true;
            }
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (name == "t") inText = false;
            if (name == "rPh") inPhonetic = false;
        } else if (inText && !inPhonetic && !strings.empty() && isText(type)) {
            strings.back() += nodeText(reader.get());
        }
    }
    return strings;
}

// Whether a number format shows a date: one of Excel's own (Chinese ones
// among them), or a format of the workbook's that writes a year or a day.
bool isDateFormat(int id, std::string_view code) {
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 ||
        (id >= 50 && id <= 54) || id == 57 || id == 58)
        return true;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            i = code.find('"', i + 1);  // quoted text
        } else if (c == '[') {
            i = code.find(']', i + 1);  // a colour, a locale, elapsed time
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the character after is shown, padded or repeated
        } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D') {
            return true;
        }
        if (i == std::string_view::npos) break;
    }
    return false;
}

int numberOf(std::string_view text, int otherwise) {
    int value = otherwise;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : otherwise;
}

// For each cell style, whether it shows a date.
std::vector<bool> dateStylesOf(const std::string& xml) {
    std::vector<bool> dates;
    const XmlReader reader = xmlReaderOf(xml);
    if (xml.empty() || !reader) return dates;
    std::vector<std::pair<int, std::string>> formats;
    bool inCellStyles = false;
    while (xmlTextReaderRead(reader.get()) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const std::string_view name = localName(reader.get());
        if (type == XML_READER_TYPE_END_ELEMENT && name == "cellXfs") inCellStyles = false;
        if (type != XML_READER_TYPE_ELEMENT) continue;
        if (name == "numFmt")
            formats.emplace_back(numberOf(attribute(reader.get(), "numFmtId"), -1),
                                 attribute(reader.get(), "formatCode"));
        if (name == "cellXfs") inCellStyles = !isEmptyElement(reader.get());
        if (name == "xf" && inCellStyles) {
            const int id = numberOf(attribute(reader.get(), "numFmtId"), 0);
            std::string_view code;
            for (const auto& [formatID, formatCode] : formats)
                if (formatID == id) code = formatCode;
            dates.push_back(isDateFormat(id, code));
        }
    }
    return dates;
}

// A date cell's serial number as YYYY-MM-DD; nothing where it is no day of
// the calendar (1900-02-29, which Excel counts, or out of its range).
std::string dateOf(std::string_view serial, bool from1904) {
    double value = 0;
    const auto [end, error] = std::from_chars(serial.data(), serial.data() + serial.size(), value);
    if (error != std::errc() || end != serial.data() + serial.size()) return {};
    const double day = std::floor(value);
    if (day < (from1904 ? 0 : 1) || day > 2'958'465 || (!from1904 && day == 60)) return {};
    using namespace std::chrono;
    // Excel counts 1900 as a leap year: days after its 29 February are one
    // day late.
    const sys_days epoch = from1904   ? sys_days{1904y / 1 / 1}
                           : day < 60 ? sys_days{1899y / 12 / 31}
                                      : sys_days{1899y / 12 / 30};
    const year_month_day date{epoch + days{static_cast<int>(day)}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// A cell reference's column, from 0 (B7: 1); -1 where it names none.
long columnOf(std::string_view reference) {
    long column = 0;
    std::size_t letters = 0;
    for (; letters < reference.size() && reference[letters] >= 'A' && reference[letters] <= 'Z';
         ++letters) {
        column = column * 26 + (reference[letters] - 'A' + 1);
        if (column > static_cast<long>(mostColumns)) return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

void appendField(std::string& csv, std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        csv += value;
        return;
    }
    csv += '"';
    for (const char c : value) {
        if (c == '"') csv += '"';
        csv += c;
    }
    csv += '"';
}

// The cell being read: its place, type and style, and its text so far.
struct Cell {
    long column = -1;
    std::string type;
    std::size_t style = 0;
    std::string text;
};

class SheetWriter {
  public:
    SheetWriter(const Workbook& workbook, std::vector<std::string> strings,
                std::vector<bool> dateStyles)
        : from1904_(workbook.from1904),
          strings_(std::move(strings)),
          dateStyles_(std::move(dateStyles)) {}

    void beginRow(std::string_view reference) {
        std::size_t row = static_cast<std::size_t>(numberOf(reference, 0));
        if (row <= rows_ || row > mostRows) row = rows_ + 1;
        // Rows the sheet leaves out keep their place.
        csv_.append(row - rows_ - 1, '\n');
        rows_ = row - 1;
        column_ = -1;
    }
    void endRow() {
        csv_ += '\n';
        ++rows_;
    }
    void write(const Cell& cell) {
        const std::string value = valueOf(cell);
        if (value.empty()) return;
        const long column = cell.column > column_ ? cell.column : column_ + 1;
        csv_.append(static_cast<std::size_t>(column_ < 0 ? column : column - column_), ',');
        appendField(csv_, value);
        column_ = column;
    }
    std::string& csv() { return csv_; }

  private:
    std::string valueOf(const Cell& cell) const {
        if (cell.type == "s") {
            const int index = numberOf(cell.text, -1);
            return index >= 0 && static_cast<std::size_t>(index) < strings_.size()
                       ? strings_[static_cast<std::size_t>(index)]
                       : std::string();
        }
        if (cell.type == "b") return cell.text == "1" ? "TRUE" : "FALSE";
        // An ISO date and time, as strict workbooks write dates.
        if (cell.type == "d") return cell.text.substr(0, cell.text.find('T'));
        const bool number = cell.type.empty() || cell.type == "n";
        if (number && cell.style < dateStyles_.size() && dateStyles_[cell.style])
            if (std::string date = dateOf(cell.text, from1904_); !date.empty()) return date;
        return cell.text;
    }

    const bool from1904_;
    const std::vector<std::string> strings_;
    const std::vector<bool> dateStyles_;
    std::string csv_;
    std::size_t rows_ = 0;  // written, each ended by its line break
    long column_ = -1;      // of the last value written in the row
};

}  // namespace

std::string firstSheetCsv(const char* data, std::size_t size, std::size_t most) {
    const auto parts = zipParts(
        data, size,
        {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/styles.xml"});
    if (parts[0].empty()) throw ReaderExit::notReadable;
    const Workbook workbook = workbookOf(parts[0], parts[1]);
    SheetWriter writer(workbook, sharedStringsOf(parts[2]), dateStylesOf(parts[3]));
    const StreamedPart sheet(data, size, workbook.firstSheet, mostSheetXml);
    xmlTextReader* reader = sheet.reader();
    Cell cell;
    bool inCell = false;
    bool inValue = false;
    bool inPhonetic = false;
    int read;
    while ((read = xmlTextReaderRead(reader)) == 1) {
        // Past `most` the site reads no more of it.
        if (writer.csv().size() > most) return std::move(writer.csv());
        const int type = xmlTextReaderNodeType(reader);
        const std::string_view name = localName(reader);
        if (type == XML_READER_TYPE_ELEMENT) {
            const bool empty = isEmptyElement(reader);
            if (name == "row") {
                writer.beginRow(attribute(reader, "r"));
                if (empty) writer.endRow();
            } else if (name == "c" && !empty) {
                cell = {columnOf(attribute(reader, "r")),
                        attribute(reader, "t"),
                        static_cast<std::size_t>(numberOf(attribute(reader, "s"), 0)),
                        {}};
                inCell = true;
            } else if (inCell && !empty && (name == "v" || name == "t")) {
                inValue = true;
            } else if (inCell && !empty && name == "rPh") {
                inPhonetic = true;
            }
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (name == "row") writer.endRow();
            if (name == "c" && inCell) {
                writer.write(cell);
                inCell = false;
            }
            if (name == "v" || name == "t") inValue = false;
            if (name == "rPh") inPhonetic = false;
        } else if (inValue && !inPhonetic && isText(type)) {
            cell.text += nodeText(reader);
        }
    }
    // Damaged, cut short, or larger than any sheet once inflated.
    if (read < 0) throw ReaderExit::notReadable;
    return std::move(writer.csv());
}

}  // namespace osmerin::docsite
