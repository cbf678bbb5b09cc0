// Workbooks come from whoever fills a shared folder: whatever XML their
// parts hold, a first sheet becomes UTF-8 CSV or the workbook is refused.
// The input is the sheet, its shared strings, its styles and the workbook,
// split by 0xFF bytes (which no UTF-8 holds), zipped as a workbook.
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/editions/status_list.h"
#include "docsite/reader/reading_report.h"
#include "docsite/reader/xlsx_sheet.h"
#include "docsite/text/encodings.h"
#include "fuzz/checks.h"

namespace {

// Packs the named parts, in the order given, into a ZIP archive held in memory. The views are only
// read during the call, so they may point into the fuzzer's input.
std::string zipOf(const std::vector<std::pair<const char*, std::string_view>>& parts) {
    std::string zip(64 * 1024, '\0');
    // libarchive writes into this fixed buffer and cannot grow it, so room is made beforehand: 64
    // KiB for the whole, plus each part's bytes and 256 more for its headers. Five parts of 100
    // bytes give 65536 + 5 * 356 = 67316 bytes.
    for (const auto& [name, bytes] : parts) zip.resize(zip.size() + bytes.size() + 256);
    const std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                         &archive_write_free);
    archive_write_set_format_zip(writer.get());
    // Keeps the last block from being padded out, so that the archive ends with its own last byte.
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    std::size_t used = 0;
    archive_write_open_memory(writer.get(), zip.data(), zip.size(), &used);
    for (const auto& [name, bytes] : parts) {
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name);
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
        archive_write_header(writer.get(), entry.get());
        archive_write_data(writer.get(), bytes.data(), bytes.size());
    }
    // Closing writes the ZIP's central directory and brings `used` up to date, so it must come
    // before the cut to size.
    archive_write_close(writer.get());
    zip.resize(used);
    return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin::docsite;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // In order: sheet, shared strings, styles, workbook. Only the workbook has a default, so that
    // short inputs still lead to a sheet through rId1.
    std::string_view pieces[4] = {
        {},
        {},
        {},
        "<workbook><sheets><sheet r:id=\"rId1\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>"
        "</sheets></workbook>"};
    // "A\xFFB" sets the sheet and the shared strings and leaves the others as they were. An empty
    // piece closed by a separator does replace the default workbook; bytes after a fourth
    // separator are dropped.
    for (std::string_view& piece : pieces) {
        const std::size_t split = rest.find('\xFF');
        if (split == std::string_view::npos) {
            if (!rest.empty()) piece = rest;
            break;
        }
        piece = rest.substr(0, split);
        rest.remove_prefix(split + 1);
    }
    const std::string zip =
        zipOf({{"xl/workbook.xml", pieces[3]},
               {"xl/_rels/workbook.xml.rels",
                "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                "</Relationships>"},
               {"xl/sharedStrings.xml", pieces[1]},
               {"xl/styles.xml", pieces[2]},
               {"xl/worksheets/sheet1.xml", pieces[0]}});
    try {
        const std::string csv = firstSheetCsv(zip.data(), zip.size(), 1 << 20);
        osmerin::fuzz::require(osmerin::isUtf8Text(csv), "a sheet is written as UTF-8");
        // The result is not looked at: this only runs the CSV through the list reader, which must
        // cope with it.
        readStatusList(csv);
    } catch (ReaderExit why) {
        osmerin::fuzz::require(why == ReaderExit::notReadable,
                               "a workbook is refused as unreadable");
    }
    return 0;
}
