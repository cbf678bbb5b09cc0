/*
 * Reads typed dates into a Date, writes them back in one form and gives the local day. readDate
 * moves one position through the trimmed text with digits and skip, and whichever form it meets
 * has to use the text to its end. The result then has to pass exists, so a Date from readDate is a
 * real day of the years 1900 to 2200.
 */
#include "docsite/editions/dates.h"

#include <cstdio>
#include <ctime>

#include "docsite/text/scripts.h"

namespace osmerin::docsite {
namespace {

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool exists(const Date& date) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked here because it indexes the table below.
    if (date.year < 1900 || date.year > 2200 || date.month < 1 || date.month > 12) return false;
    const int last = days[date.month - 1] + (date.month == 2 && isLeap(date.year) ? 1 : 0);
    return date.day >= 1 && date.day <= last;
}

// Reads up to `most` ASCII digits at `at`: at least one.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t most) {
    int value = 0;
    std::size_t read = 0;
    while (at < text.size() && read < most && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++read;
    }
    if (read == 0) return std::nullopt;
    return value;
}

bool skip(std::string_view text, std::size_t& at, std::string_view what) {
    if (text.substr(at).starts_with(what)) {
        at += what.size();
        return true;
    }
    return false;
}

}  // namespace

std::string Date::text() const {
    char written[16];
    std::snprintf(written, sizeof written, "%04d-%02d-%02d", year, month, day);
    return written;
}

std::optional<Date> readDate(std::string_view typed) {
    const std::string_view text = withoutOuterWhiteSpace(typed);
    std::size_t at = 0;
    Date date;
    // Up to eight digits, so that their count tells the forms apart: eight for 20190313, four for
    // a year before a separator. Eight digits also fit an int.
    const auto year = digits(text, at, 8);
    if (!year) return std::nullopt;
    if (at == 8 && at == text.size()) {  // 20190313
        // 20190313 / 10000 is 2019; 20190313 / 100 is 201903, which leaves month 3; the last two
        // digits are day 13.
        date = {*year / 10000, *year / 100 % 100, *year % 100};
        return exists(date) ? std::optional(date) : std::nullopt;
    }
    if (at != 4) return std::nullopt;
    date.year = *year;
    // One separator, the same between all three: '-', '/' or 年 月 日.
    if (skip(text, at, "年")) {
        const auto month = digits(text, at, 2);
        if (!month || !skip(text, at, "月")) return std::nullopt;
        const auto day = digits(text, at, 2);
        if (!day || !skip(text, at, "日")) return std::nullopt;
        date.month = *month;
        date.day = *day;
    } else {
        if (at >= text.size() || (text[at] != '-' && text[at] != '/')) return std::nullopt;
        const char separator = text[at++];
        const auto month = digits(text, at, 2);
        // 2019-3/13 ends here: the second separator has to repeat the first.
        if (!month || at >= text.size() || text[at] != separator) return std::nullopt;
        ++at;
        const auto day = digits(text, at, 2);
        if (!day) return std::nullopt;
        date.month = *month;
        date.day = *day;
    }
    // Text left after the day refuses the whole: 2019-03-131 leaves a 1.
    if (at != text.size() || !exists(date)) return std::nullopt;
    return date;
}

Date today() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    // tm counts years from 1900 and months from 0.
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

}  // namespace osmerin::docsite
