// File names come from whoever fills a shared folder: any bytes give either
// no number or a normalized one that a search for it finds again.
#include <cstdint>
#include <string>
#include <string_view>

#include "docsite/standard_number.h"
#include "fuzz/checks.h"

namespace {

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// CODE[/CODE] DIGITS[.DIGITS...][-YEAR]
bool isNormalized(std::string_view number) {
    std::size_t i = 0;
    const auto letters = [&] {
        const std::size_t from = i;
        while (i < number.size() && isUpper(number[i])) ++i;
        return i > from;
    };
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < number.size() && isDigit(number[i])) ++i;
        return i - from;
    };
    if (!letters()) return false;
    if (i < number.size() && number[i] == '/' && (++i, !letters())) return false;
    if (i >= number.size() || number[i++] != ' ' || digits() == 0) return false;
    while (i < number.size() && number[i] == '.')
        if (++i, digits() == 0) return false;
    if (i < number.size() && number[i] == '-') {
        ++i;
        const std::size_t year = digits();
        if (year != 2 && year != 4) return false;
    }
    return i == number.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin;
    const std::string text = docsite::fileNameText(
        std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::require(fuzz::isUtf8(text), "a name's text is UTF-8");
    const auto named = docsite::readStandardName(text);
    if (!named) return 0;
    fuzz::require(isNormalized(named->number), "the number is written in its one form");
    fuzz::require(fuzz::isUtf8(named->title), "the title is UTF-8");
    const auto match = docsite::findNumber(named->number, named->number);
    fuzz::require(match && match->from == 0 && match->to == named->number.size(),
                  "a search for the number finds all of it");
    fuzz::require(docsite::searchKey(named->number).find(docsite::searchKey(named->number)) == 0,
                  "the index's key of the number holds the query's");
    return 0;
}
