#include "docsite/names/standard_number.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "docsite/names/ascii.h"
#include "docsite/names/document_formats.h"
#include "docsite/names/name_title.h"
#include "docsite/names/reading_form.h"
#include "docsite/names/standard_codes.h"

namespace osmerin::docsite {
namespace {

// In a text's reading form (readingForm): between a code and its number,
// and before a year.
bool isCodeGap(char c) {
    return c == ' ' || c == '_' || c == '-' || c == '+';
}

bool isYear(std::string_view digits) {
    int year = 0;
    if (digits.size() != 4 ||
        std::from_chars(digits.data(), digits.data() + 4, year).ptr != digits.data() + 4)
        return false;
    return year >= 1950 && year <= 2099;
}

// " - ", " -" or "- " before a digit: a dash written with blanks.
std::size_t spacedDash(std::string_view text, std::size_t at) {
    for (const std::string_view dash : {" - ", " -", "- "})
        if (text.substr(at).starts_with(dash) && at + dash.size() < text.size() &&
            isDigit(text[at + dash.size()]))
            return dash.size();
    return 0;
}

// A number read from a text: its normal form and where it stood.
struct Reading {
    std::string number;
    std::size_t from;
    std::size_t to;
};

// The digits of a number at `at`, with its ".N" parts: "5113.10". A run of
// eight or nine digits that ends in a year is a number glued to its year
// (GB503482018); `year` then gets the year.
std::size_t readDigits(std::string_view text, std::size_t at, std::string& out, std::string& year) {
    std::size_t digits = run(text, at, isDigit);
    if (digits == 0) return 0;
    std::string_view main = text.substr(at, digits);
    if ((digits == 8 || digits == 9) && isYear(main.substr(digits - 4)) &&
        (at + digits >= text.size() || !isDigit(text[at + digits]))) {
        year = std::string(main.substr(digits - 4));
        main = main.substr(0, digits - 4);
        if (main.find_first_not_of('0') == std::string_view::npos) return 0;
        out += main;
        return digits;
    }
    if (main.find_first_not_of('0') == std::string_view::npos) return 0;  // GB0 is no number
    out += main;
    std::size_t end = at + digits;
    while (end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1])) {
        const std::size_t more = run(text, end + 1, isDigit);
        out += text.substr(end, more + 1);
        end += 1 + more;
    }
    return end - at;
}

std::optional<Reading> firstNumber(std::string_view text);

// The number after a code: its letter (JTG B01), digits, parts and year,
// in the style of the code. Nothing where no number follows.
std::optional<Reading> readNumber(std::string_view text, std::size_t from, const CodeAt& code) {
    std::size_t at = code.end;
    std::size_t gap = 0;
    // A dot too: GB.T.50001.
    while (at + gap < text.size() && (isCodeGap(text[at + gap]) || text[at + gap] == '.')) ++gap;
    if (gap > 4) return std::nullopt;  // a code followed by a title, not by its number
    at += gap;
    // "T/CPASE GT 007": a group's own series letters.
    std::string series;
    const std::string spelling = code.spelling(text);
    if (spelling.starts_with("T/")) {
        // Apart from the number however the name parts a code from its
        // number (GT 007, GT_007, GT-007).
        const std::size_t letters = run(text, at, [](char c) { return c >= 'A' && c <= 'Z'; });
        const std::size_t apart = run(text, at + letters, isCodeGap);
        if (letters >= 2 && letters <= 4 && apart >= 1 && apart <= 2 &&
            at + letters + apart < text.size() && isDigit(text[at + letters + apart])) {
            series = std::string(text.substr(at, letters)) + " ";
            at += letters + apart;
        }
    }
    const NumberStyle style = code.style();
    const bool parts = style == NumberStyle::chineseParts;
    const bool localSeries = style == NumberStyle::chineseSeries;
    const bool international =
        style == NumberStyle::international || style == NumberStyle::internationalLetter;
    const bool letterFirst =
        parts || style == NumberStyle::internationalLetter || style == NumberStyle::chineseLetter;
    std::string number = spelling + " " + series;
    // A series letter; never T or Z after a code that has /T and /Z forms,
    // which they are (JTGT2213 is JTG/T 2213).
    const bool seriesLetter = at + 1 < text.size() && text[at] >= 'A' && text[at] <= 'Z' &&
                              isDigit(text[at + 1]) &&
                              !(parts && (text[at] == 'T' || text[at] == 'Z'));
    if (letterFirst && seriesLetter) {
        number += text[at];
        ++at;
    }
    std::string year;
    const std::size_t digits = readDigits(text, at, number, year);
    if (digits == 0) return std::nullopt;
    at += digits;

    // Parts and the year.
    while (year.empty() && at < text.size()) {
        // A year after a dash with blanks around it: "GB 50011 - 2010".
        if (const std::size_t spaced = spacedDash(text, at); spaced > 0) {
            const std::string_view group =
                text.substr(at + spaced, run(text, at + spaced, isDigit));
            if (isYear(group)) {
                year = std::string(group);
                at += spaced + group.size();
            }
            break;
        }
        const char mark = text[at];
        const bool dash = mark == '-', colon = mark == ':', slash = mark == '/';
        if (!colon && !slash && !isCodeGap(mark)) break;
        const std::size_t n = run(text, at + 1, isDigit);
        const std::string_view group = text.substr(at + 1, n);
        // Another "-digits" after this group: it is no year.
        const std::size_t next = at + 1 + n;
        const bool more = next + 1 < text.size() && text[next] == '-' && isDigit(text[next + 1]);
        // A local series before the number only where a year follows, so
        // that the number read reads back as itself.
        const bool yearAfter = more && isYear(text.substr(next + 1, run(text, next + 1, isDigit)));
        if (localSeries && dash && n >= 1 && n <= 4 && yearAfter) {
            number += '-';  // DG/TJ 08-2000-2013: series 08, number 2000
            number += group;
        } else if (slash) {
            if (!parts || n == 0 || n > 2) break;
            number += '/';  // JTG F80/2-2004
            number += group;
        } else if (n == 4 && isYear(group)) {
            year = std::string(group);
        } else if ((international && !colon && (dash || mark == '_') && n >= 1 && n <= 3) ||
                   (parts && dash && n == 2)) {
            number += '-';
            number += group;
        } else if (!international && !parts && dash && n == 2) {
            year = std::string(group);  // GB 3100-93
        } else {
            break;
        }
        at = next;
    }
    if (!year.empty()) number += (international ? ":" : "-") + year;
    if (at < text.size() && (isLetter(text[at]) || isDigit(text[at]))) return std::nullopt;
    // A local series glued to its code, DBJ15-31-2016, as people write it:
    // DBJ 15-31-2016, where that reads back as itself.
    const bool gluedSeries = localSeries && !year.empty() && spelling.size() > 2 &&
                             isDigit(spelling.back()) && spelling.find('/') == std::string::npos;
    if (gluedSeries) {
        const std::size_t digitsAt = spelling.size() - 2;
        std::string written = spelling.substr(0, digitsAt) + " " + spelling.substr(digitsAt) + "-" +
                              number.substr(spelling.size() + 1);
        const auto again = firstNumber(written);
        if (again && again->number == written) number = std::move(written);
    }
    return Reading{std::move(number), from, at};
}

// The first standard number in `text`: at its start or after a serial
// number or a title.
std::optional<Reading> firstNumber(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!isLetter(text[at]) || (at > 0 && isLetter(text[at - 1]))) continue;
        for (const CodeAt& code : codesAt(text, at))
            if (auto reading = readNumber(text, at, code)) return reading;
    }
    return std::nullopt;
}

// The name without an extension of 1 to 8 letters, digits and dashes.
std::string_view stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    const std::string_view extension = name.substr(dot + 1);
    const bool plausible =
        !extension.empty() && extension.size() <= 8 && isLetter(extension.front()) &&
        std::all_of(extension.begin(), extension.end(),
                    [](char c) { return isLetter(c) || isDigit(c) || c == '-'; });
    return plausible ? name.substr(0, dot) : name;
}

// numberKey of a text in its reading form; `dropJoiners` also drops the
// joiners of file names.
std::string comparable(std::string_view text, bool dropJoiners) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == ' ' || c == '/' || (dropJoiners && (c == '_' || c == '+'))) continue;
        out += upper(c);
    }
    return out;
}

// The first number of a text, where it stands in the text itself.
std::optional<Reading> firstNumberIn(std::string_view text) {
    const ReadingForm form = readingForm(text);
    auto reading = firstNumber(form.text);
    if (reading) {
        reading->from = form.origins[reading->from];
        reading->to = form.origins[reading->to];
    }
    return reading;
}

}  // namespace

std::string numberKey(std::string_view number) {
    return comparable(number, false);
}

std::uint8_t codeLength(std::string_view number) {
    const std::string_view code = number.substr(0, number.find(' '));
    return static_cast<std::uint8_t>(std::min<std::size_t>(numberKey(code).size(), 255));
}

NumberOrder numberOrder(std::string_view key, std::size_t codeLength) {
    NumberOrder order;
    order.code = key.substr(0, codeLength);
    std::string_view rest = key.substr(std::min(codeLength, key.size()));
    // The year: after ':', or four digits after the last '-'.
    const std::size_t mark = rest.find_last_of(":-");
    if (mark != std::string_view::npos) {
        const std::string_view tail = rest.substr(mark + 1);
        if (rest[mark] == ':' || isYear(tail)) {
            std::from_chars(tail.data(), tail.data() + tail.size(), order.year);
            rest = rest.substr(0, mark);
        }
    }
    order.letterClass = rest.substr(0, run(rest, 0, [](char c) { return c >= 'A' && c <= 'Z'; }));
    std::size_t part = 0;
    for (std::size_t i = order.letterClass.size(); i < rest.size() && part < order.parts.size();) {
        const std::size_t digits = run(rest, i, isDigit);
        if (digits == 0) {
            ++i;
            continue;
        }
        std::from_chars(rest.data() + i, rest.data() + i + digits, order.parts[part++]);
        i += digits;
    }
    return order;
}

namespace {

// A query that writes a number as file names write it (GB_T 3100, gb+50016,
// ISO 9001-2015, ＧＢ／Ｔ　５０００１), read as they are: the code it starts
// with and the number.
struct QueryNumber {
    CodeAt code;
    Reading reading;
};

// `text` is the query's reading form.
std::optional<QueryNumber> queryNumber(std::string_view text) {
    const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
    if (start == text.size() || !isLetter(text[start])) return std::nullopt;
    for (const CodeAt& code : codesAt(text, start))
        if (auto reading = readNumber(text, start, code))
            return QueryNumber{code, std::move(*reading)};
    return std::nullopt;
}

}  // namespace

QueryKeys queryKeys(std::string_view query) {
    const std::string text = readingForm(query, false).text;
    const auto number = queryNumber(text);
    if (!number) return {comparable(text, true), std::nullopt};
    QueryKeys keys{numberKey(number->reading.number), std::nullopt};
    const auto kin = number->code.kin(text);
    if (kin.empty()) return keys;
    const std::string own = number->code.spelling(text);
    keys.kin = KinKeys{
        numberKey(own), numberKey(std::string_view(number->reading.number).substr(own.size())), {}};
    for (const std::string& code : kin) keys.kin->kinCodes.push_back(numberKey(code));
    return keys;
}

std::vector<std::string> QueryKeys::all() const {
    std::vector<std::string> keys{key};
    if (kin)
        for (const std::string& code : kin->kinCodes) keys.push_back(code + kin->rest);
    return keys;
}

std::string searchKey(std::string_view query) {
    return queryKeys(query).key;
}

std::optional<std::string> standardNumberIn(std::string_view fileName) {
    // The reading form blanks control characters as withBlankControls does.
    auto reading = firstNumber(readingForm(stem(fileName), false).text);
    if (!reading) return std::nullopt;
    return std::move(reading->number);
}

std::optional<NamedStandard> readStandardName(std::string_view fileName) {
    const std::string shown = withBlankControls(fileName);
    const std::string_view name = stem(shown);
    const auto reading = firstNumberIn(name);
    if (!reading) return std::nullopt;
    return NamedStandard{reading->number, titleAround(name, reading->from, reading->to)};
}

std::optional<NamedStandard> readDocumentName(std::string_view fileName) {
    if (isNeverDocument(fileName)) return std::nullopt;
    if (auto named = readStandardName(fileName)) return named;
    if (!isDocumentFormat(fileName)) return std::nullopt;
    const std::string shown = withBlankControls(fileName);
    const std::string_view name = stem(shown);
    std::string title = titleAround(name, name.size(), name.size());
    // A name that is all serial number (001.pdf) is its own title.
    if (title.empty()) title = name;
    return NamedStandard{"", std::move(title)};
}

std::optional<Match> findNumber(std::string_view number, std::string_view query) {
    return findKey(number, searchKey(query));
}

std::optional<Match> findKey(std::string_view number, std::string_view key) {
    if (key.empty()) return std::nullopt;  // an empty query finds nothing
    // The number as its key reads it (numberKey), walked in place: a page
    // marks a thousand numbers, and each copy would be two allocations.
    const auto skipped = [&](std::size_t i) { return number[i] == ' ' || number[i] == '/'; };
    for (std::size_t from = 0; from < number.size(); ++from) {
        if (skipped(from)) continue;
        std::size_t matched = 0;
        std::size_t at = from;
        std::size_t last = from;
        for (; at < number.size() && matched < key.size(); ++at) {
            if (skipped(at)) continue;
            if (upper(number[at]) != key[matched]) break;
            last = at;
            ++matched;
        }
        if (matched == key.size()) return Match{from, last + 1};
    }
    return std::nullopt;
}

}  // namespace osmerin::docsite
