// A document's pages say whatever its maker put there: any lines give a
// number in its normal form, never one of what it replaces, or none, and a
// title that is text. And whatever comes
// back over the reader's pipe is read as a whole report or not at all.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/names/standard_number.h"
#include "docsite/reader/cover.h"
#include "docsite/reader/reading_report.h"
#include "docsite/text/encodings.h"
#include "fuzz/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto report = docsite::readReport(bytes);
    if (report) {
        fuzz::require(docsite::reportOf(*report) == bytes, "a report reads back as itself");
        fuzz::require(
            isUtf8Text(report->number) && isUtf8Text(report->title) && isUtf8Text(report->text),
            "a report read holds text");
    }

    // Each line's first byte gives its type's size and its page; the rest is
    // text, as the reader makes it of whatever a page holds, or as OCR read
    // it where the input's first byte is odd.
    std::vector<docsite::PageLine> lines;
    const bool byOcr = size > 0 && (data[0] & 1) != 0;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) continue;
        const auto first = static_cast<unsigned char>(line[0]);
        std::string text = utf8OrGb18030Text(line.substr(1));
        if (byOcr) text = docsite::mendedOcrLine(text);
        lines.push_back({std::move(text), 4.0 + (first & 0x3f), 1 + (first >> 6)});
    }
    const std::string infoTitle = lines.empty() ? std::string() : lines.back().text;
    const docsite::Cover cover = docsite::readCover(lines, infoTitle, byOcr);
    fuzz::require(cover.byOcr == byOcr, "a cover says whether OCR read it");
    fuzz::require(isUtf8Text(cover.title), "the title is text");
    fuzz::require(cover.title.find_first_of("\n\r\t\f") == std::string::npos &&
                      !cover.title.starts_with(' ') && !cover.title.ends_with(' '),
                  "the title is one line, without blanks at its ends");
    if (!cover.number.empty()) {
        const auto again = docsite::readStandardName(cover.number);
        fuzz::require(again && again->number == cover.number,
                      "the number in its normal form reads back as itself");
    }
    fuzz::require(docsite::readCoverFacts(docsite::coverFactsText(cover.facts)) == cover.facts,
                  "what the cover says of its edition reads back as it was written");
    // The same lines, each naming what the document replaces: no number of
    // its own.
    for (auto& line : lines) line.text = "代替 " + line.text;
    fuzz::require(docsite::readCover(lines, "", byOcr).number.empty(),
                  "a number on a line of what is replaced is never the document's");
    return 0;
}
