/*
 * Turns a DocumentText into one string of bytes and back. reportOf writes a version line and then
 * the fields through put; readReport checks that line and takes the fields off the front with
 * take, in the same order, so the two must change together. The first field that does not fit ends
 * the reading with nothing, not with a partly filled result.
 */
#include "docsite/reader/reading_report.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "docsite/names/standard_number.h"

namespace osmerin::docsite {
namespace {

// The line break ends the number: without it, version 3 would also accept a report that begins
// with 30.
const std::string header = "osmerin-read " + std::to_string(readerVersion) + "\n";

void put(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += ' ';
    out += std::to_string(value.size());
    out += '\n';
    out += value;
    out += '\n';
}

// The field called `name` at the start of `rest`, which moves past it.
std::optional<std::string> take(std::string_view& rest, std::string_view name, std::size_t most) {
    if (!rest.starts_with(name) || rest.size() <= name.size() || rest[name.size()] != ' ')
        return std::nullopt;
    rest.remove_prefix(name.size() + 1);
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), length);
    // A length too big for size_t, or without a line break right after it, is refused. The limit
    // is tested before the value is copied, and keeps length + 1 below from wrapping round.
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() ||
        *end != '\n' || length > most)
        return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
    if (rest.size() < length + 1 || rest[length] != '\n') return std::nullopt;
    std::string value(rest.substr(0, length));
    rest.remove_prefix(length + 1);
    return value;
}

}  // namespace

bool isZip(const char* data, std::size_t size) {
    return size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
}

std::string reportOf(const DocumentText& read) {
    std::string out = header;
    out.reserve(header.size() + read.text.size() + read.number.size() + read.title.size() + 64);
    put(out, "number", read.number);
    put(out, "title", read.title);
    put(out, "text", read.text);
    put(out, "ocr", read.byOcr ? "1" : "0");
    put(out, "scan", read.scanned ? "1" : "0");
    put(out, "facts", coverFactsText(read.facts));
    return out;
}

std::optional<DocumentText> readReport(std::string_view report) {
    if (!report.starts_with(header)) return std::nullopt;
    report.remove_prefix(header.size());
    // A number or title longer than a line of a cover is no reading of one.
    constexpr std::size_t mostLine = 4096;
    auto number = take(report, "number", mostLine);
    auto title = number ? take(report, "title", mostLine) : std::nullopt;
    auto text = title ? take(report, "text", mostText) : std::nullopt;
    // Yes or no, as 1 or 0.
    const auto flag = [&](const char* name) -> std::optional<bool> {
        const auto value = take(report, name, 1);
        if (!value || (*value != "0" && *value != "1")) return std::nullopt;
        return *value == "1";
    };
    // These test whether a flag was read, not what it says: an ocr of 0 still goes on to scan.
    const auto ocr = text ? flag("ocr") : std::nullopt;
    const auto scan = ocr ? flag("scan") : std::nullopt;
    // A few lines of a cover.
    const auto facts = scan ? take(report, "facts", 16 * mostLine) : std::nullopt;
    // facts is set only when each field before it was read, which is what allows the dereferences
    // below. Bytes left over after it refuse the report too.
    if (!facts || !report.empty()) return std::nullopt;
    // What the site shows and indexes is text, whatever the reader sent.
    if (!isUtf8Text(*number) || !isUtf8Text(*title) || !isUtf8Text(*text) || !isUtf8Text(*facts))
        return std::nullopt;
    return DocumentText{std::move(*number),    std::move(*title), std::move(*text), *ocr, *scan,
                        readCoverFacts(*facts)};
}

}  // namespace osmerin::docsite
