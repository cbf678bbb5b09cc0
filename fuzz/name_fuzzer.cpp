// File names come from whoever fills a shared folder: any bytes give either
// no number or one in its normal form, which reads back as itself and which
// a search for it, with or without its year, finds; the index reads the
// same number as the pages; a name without one is a document by its title
// or none, and data, code and programs are none.
#include <cstdint>
#include <string>
#include <string_view>

#include "docsite/names/document_formats.h"
#include "docsite/names/standard_number.h"
#include "docsite/text/encodings.h"
#include "fuzz/checks.h"

namespace {

// "GB 50016-2014" without its year; "ISO 9001:2015" without ":2015".
std::string withoutYear(const std::string& number) {
    const auto mark = number.find_last_of(":-");
    if (mark == std::string::npos || mark < number.find(' ')) return number;
    const std::size_t digits = number.size() - mark - 1;
    const bool year = number[mark] == ':' || digits == 4 || digits == 2;
    return year ? number.substr(0, mark) : number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin;
    const std::string text =
        utf8OrGb18030Text(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::require(isUtf8Text(text), "a name's text is UTF-8");
    const auto named = docsite::readStandardName(text);
    // Indexing reads only the number, and must read the same one.
    const auto number = docsite::standardNumberIn(text);
    fuzz::require(named.has_value() == number.has_value() && (!named || named->number == *number),
                  "the index reads the number the page shows");
    // A name without a number is a document by its format alone, and then
    // has a title to be found by.
    const auto document = docsite::readDocumentName(text);
    if (!named) {
        fuzz::require(!document || (document->number.empty() && !document->title.empty() &&
                                    isUtf8Text(document->title)),
                      "a document without a number has a title, and no number");
        return 0;
    }
    if (docsite::isNeverDocument(text))
        fuzz::require(!document, "data, code and programs are no documents, numbered or not");
    else
        fuzz::require(document && document->number == named->number,
                      "a name's number makes it a document, whatever other format");
    fuzz::require(isUtf8Text(named->title), "the title is UTF-8");
    const auto again = docsite::readStandardName(named->number);
    fuzz::require(again && again->number == named->number && again->title.empty(),
                  "the number in its normal form reads back as itself");
    const auto match = docsite::findNumber(named->number, named->number);
    fuzz::require(match && match->from == 0 && match->to == named->number.size(),
                  "a search for the number finds all of it");
    fuzz::require(docsite::findNumber(named->number, withoutYear(named->number)).has_value(),
                  "a search for the number without its year finds it");
    return 0;
}
