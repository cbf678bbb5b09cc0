/*
 * Builds Word and Excel files as XML text and has libarchive zip them. The public writers turn
 * paragraphs or rows into named parts, each with a Piece that hands its bytes to a callback, and
 * writeZip runs the pieces in order. Ordinary parts hold their whole text, while the inflating
 * ones repeat a small filler, so a huge part never sits in memory. In workbooks, style numbers,
 * part names and shared-string positions are written in one function and relied on in another, so
 * they have to change together.
 */
#include "tests/support/office_maker.h"

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace osmerin::testing {
namespace {

constexpr const char* wordNamespace =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Writes a zip of parts, each given as a name and a writer of its bytes
// in pieces; the last one's exact size told beforehand where given.
using Piece = std::function<void(const std::function<void(const std::string&)>&)>;
// The hint reaches the last part alone, so a caller that gives one has to put its big part at the
// end. A file that cannot be opened throws with libarchive's message.
void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, Piece>>& parts, std::size_t sizeHint = 0) {
    const std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(),
                                                                      &archive_write_free);
    archive_write_set_format_zip(zip.get());
    if (archive_write_open_filename(zip.get(), path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(zip.get()));
    for (const auto& [name, write] : parts) {
        // The name refers into parts, so comparing addresses singles out the last element even if
        // two parts had the same name.
        const bool last = &name == &parts.back().first;
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        if (last && sizeHint > 0)
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(sizeHint));
        archive_write_header(zip.get(), entry.get());
        // Bytes go to the archive as the piece makes them, without being gathered first.
        write([&](const std::string& bytes) {
            archive_write_data(zip.get(), bytes.data(), bytes.size());
        });
    }
    // Closing writes the zip's central directory, which readers use to find the parts.
    archive_write_close(zip.get());
}

// Quotes are left as they are, which XML allows in element text but not in every attribute value,
// so use this between tags only.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The piece owns its bytes, so it can outlive the string it was made from.
Piece text(std::string bytes) {
    return [bytes = std::move(bytes)](const auto& put) { put(bytes); };
}

// A part of `head`, then `filler` again and again for `inflated` bytes, then
// `tail`, and its size: a zip bomb's, made a piece at a time.
struct Inflating {
    Piece piece;
    // The exact count the piece writes, with rounding, head and tail included; it becomes
    // writeZip's size hint.
    std::size_t size;
};
Inflating inflating(std::string head, std::string filler, std::string tail, std::size_t inflated) {
    // Rounds up to whole fillers, so the filler bytes are never fewer than asked for: 100000 with
    // a filler of 65536 gives 165535 / 65536 = 2 repeats, or 131072 bytes.
    const std::size_t repeats = (inflated + filler.size() - 1) / filler.size();
    const std::size_t size = head.size() + repeats * filler.size() + tail.size();
    // Captured by copy, because the piece runs in writeZip after this function has returned.
    return {[=](const auto& put) {
                put(head);
                for (std::size_t i = 0; i < repeats; ++i) put(filler);
                put(tail);
            },
            size};
}

}  // namespace

// Each paragraph becomes a single run. The core properties part is added only for a title that is
// not empty, so a document without one has no such part at all.
void writeDocx(const std::filesystem::path& path, const std::vector<DocxParagraph>& paragraphs,
               const std::string& title) {
    std::string body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") +
                       wordNamespace + "><w:body>";
    for (const DocxParagraph& p : paragraphs) {
        body += "<w:p>";
        if (!p.style.empty()) body += "<w:pPr><w:pStyle w:val=\"" + p.style + "\"/></w:pPr>";
        body += "<w:r>";
        // The value is in half points, so 32 means 16 pt; with 0 the element is left out and the
        // run states no size.
        if (p.halfPoints > 0)
            body += "<w:rPr><w:sz w:val=\"" + std::to_string(p.halfPoints) + "\"/></w:rPr>";
        // Without xml:space="preserve" a reader may drop spaces at the ends of the text.
        body += "<w:t xml:space=\"preserve\">" + escaped(p.text) + "</w:t></w:r></w:p>";
    }
    body += "</w:body></w:document>";
    std::vector<std::pair<std::string, Piece>> parts{{"word/document.xml", text(body)}};
    if (!title.empty())
        parts.emplace_back(
            "docProps/core.xml",
            text("<?xml version=\"1.0\" encoding=\"UTF-8\"?><cp:coreProperties "
                 "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                 "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
                 escaped(title) + "</dc:title></cp:coreProperties>"));
    writeZip(path, parts);
}

// The filler is 65536 letters inside a single text element. Asking for 1048576 bytes repeats it 16
// times, and the markup around it comes on top.
void writeInflatingDocx(const std::filesystem::path& path, std::size_t inflated) {
    const Inflating body =
        inflating(std::string("<w:document ") + wordNamespace + "><w:body><w:p><w:r><w:t>",
                  std::string(1 << 16, 'a'), "</w:t></w:r></w:p></w:body></w:document>", inflated);
    writeZip(path, {{"word/document.xml", body.piece}}, body.size);
}

namespace {

constexpr const char* sheetNamespace =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The parts every workbook holds beside its sheets: the first sheet in its
// order is rId2's, the second part.
std::vector<std::pair<std::string, Piece>> workbookParts(bool from1904) {
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    return {
        {"[Content_Types].xml",
         text(declaration +
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>")},
        {"xl/workbook.xml",
         text(declaration + "<workbook " + sheetNamespace + "><workbookPr" +
              (from1904 ? " date1904=\"1\"" : "") +
              "/><sheets><sheet name=\"状态\" sheetId=\"2\" r:id=\"rId2\"/>"
              "<sheet name=\"说明\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")},
        {"xl/_rels/workbook.xml.rels",
         text(declaration +
              "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"worksheet\" "
              "Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>")},
        // Style 1 is Excel's own date format (14), style 2 a Chinese one of
        // the workbook's; the cell styles' own list comes first, to be told
        // apart.
        {"xl/styles.xml",
         text(declaration + "<styleSheet " + sheetNamespace +
              "><numFmts count=\"1\"><numFmt numFmtId=\"176\" "
              "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;;@\"/></numFmts>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
              "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" "
              "applyNumberFormat=\"1\"/><xf numFmtId=\"176\" applyNumberFormat=\"1\"/>"
              "</cellXfs></styleSheet>")},
    };
}

// Counts from 0 in letters that have no zero digit, hence the step down before each division: 0
// gives A and 25 gives Z. For 27, the loop starts at 28, puts down B, goes on with 27 / 26 = 1 and
// puts A in front, giving AB.
std::string columnName(std::size_t column) {
    std::string name;
    for (++column; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// A sheet of `rows`, its text cells among `shared`.
std::string sheetOf(const std::vector<XlsxRow>& rows, std::vector<std::string>& shared) {
    std::string sheet = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet ") +
                        sheetNamespace + "><sheetData>";
    for (const XlsxRow& row : rows) {
        const std::string number = std::to_string(row.number);
        sheet += "<row r=\"" + number + "\">";
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const XlsxCell& cell = row.cells[c];
            // The column still counts, so the values "x", "" and "y" in row 1 become cells A1 and
            // C1.
            if (cell.value.empty()) continue;
            sheet += "<c r=\"" + columnName(c) + number + "\"";
            switch (cell.kind) {
                case XlsxCell::shared:
                    // The size before the push is the index the string is about to get. Equal
                    // strings are not merged; each cell has its own entry.
                    sheet += " t=\"s\"><v>" + std::to_string(shared.size()) + "</v></c>";
                    shared.push_back(cell.value);
                    break;
                case XlsxCell::inlineText:
                    sheet += " t=\"inlineStr\"><is><t>" + escaped(cell.value) + "</t></is></c>";
                    break;
                case XlsxCell::number:
                    sheet += "><v>" + cell.value + "</v></c>";
                    break;
                case XlsxCell::date:
                    // The s attribute is a position in the cellXfs list of workbookParts: 1 is the
                    // entry with format 14, 2 the one with format 176.
                    sheet += " s=\"1\"><v>" + cell.value + "</v></c>";
                    break;
                case XlsxCell::chineseDate:
                    sheet += " s=\"2\"><v>" + cell.value + "</v></c>";
                    break;
            }
        }
        sheet += "</row>";
    }
    return sheet + "</sheetData></worksheet>";
}

// The shared strings as Excel writes them; one written in two runs with a
// phonetic guide, which is no part of its text.
std::string sharedStringsOf(const std::vector<std::string>& shared) {
    std::string xml =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst ") + sheetNamespace + ">";
    for (const std::string& each : shared) {
        // Split where a character begins.
        std::size_t half = each.size() / 2;
        while (half > 0 && (static_cast<unsigned char>(each[half]) & 0xC0) == 0x80) --half;
        // Only strings with an even byte count of 4 or more are split, so a table can hold both
        // forms: "状态" with 6 bytes becomes two runs of 3, while "abc" stays plain.
        if (each.size() > 3 && each.size() % 2 == 0) {
            xml += "<si><r><t>" + escaped(each.substr(0, half)) + "</t></r><r><rPr><b/></rPr><t>" +
                   escaped(each.substr(half)) +
                   "</t></r><rPh sb=\"0\" eb=\"1\"><t>ふりがな</t>"
                   "</rPh></si>";
        } else {
            xml += "<si><t xml:space=\"preserve\">" + escaped(each) + "</t></si>";
        }
    }
    return xml + "</sst>";
}

}  // namespace

// Both sheets have to be built before the shared strings are written, as building them fills the
// table. The rows go to sheet2.xml because the workbook lists rId2 first.
void writeXlsx(const std::filesystem::path& path, const std::vector<XlsxRow>& rows,
               const std::vector<XlsxRow>& otherRows, bool from1904) {
    std::vector<std::string> shared;
    std::string first = sheetOf(rows, shared);
    std::string other = sheetOf(otherRows, shared);
    auto parts = workbookParts(from1904);
    parts.emplace_back("xl/worksheets/sheet1.xml", text(std::move(other)));
    parts.emplace_back("xl/worksheets/sheet2.xml", text(std::move(first)));
    parts.emplace_back("xl/sharedStrings.xml", text(sharedStringsOf(shared)));
    writeZip(path, parts);
}

void writeInflatingXlsx(const std::filesystem::path& path, std::size_t inflated) {
    // Grows to 16384 copies of a 4-byte cell, exactly 65536 bytes, so repeating it never cuts a
    // tag in two.
    std::string cells;
    while (cells.size() < (1 << 16)) cells += "<c/>";
    const Inflating sheet =
        inflating(std::string("<worksheet ") + sheetNamespace + "><sheetData><row r=\"1\">", cells,
                  "</row></sheetData></worksheet>", inflated);
    auto parts = workbookParts(false);
    // Added after the workbook's own parts so that the size given to writeZip applies to this
    // sheet.
    parts.emplace_back("xl/worksheets/sheet2.xml", sheet.piece);
    writeZip(path, parts, sheet.size);
}

}  // namespace osmerin::testing
