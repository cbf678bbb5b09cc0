/*
 * Turns a time into an HTTP date and back, in UTC both ways. Reading tries up to three sscanf
 * patterns, takes the first that fits the text to its end, and passes the fields through one range
 * check before they become a time. The weekday's name is skipped, not compared with the date.
 */
#include "docsite/http/http_date.h"

#include <array>
#include <cstdio>
#include <string>

namespace osmerin::docsite {
namespace {

// Both tables are indexed by the fields of std::tm (tm_wday from Sunday, tm_mon from 0), so their
// order matters. strftime would use the locale's names instead.
constexpr std::array<std::string_view, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<int> monthOf(std::string_view name) {
    for (std::size_t i = 0; i < months.size(); ++i)
        if (months[i] == name) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<std::time_t> fromFields(int year, int month, int day, int hour, int minute,
                                      int second) {
    // The lower bounds matter too, as %2d also reads a sign: "-1" arrives here as a number. A
    // second of 60 is a leap second.
    if (day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 60 || year < 1970)
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // mktime would take the fields as local time.
    return timegm(&fields);
}

}  // namespace

std::string httpDate(std::time_t time) {
    std::tm fields{};
    gmtime_r(&time, &fields);
    // A date with a four-digit year takes 29 characters and the NUL.
    char text[32];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  days[static_cast<std::size_t>(fields.tm_wday)].data(), fields.tm_mday,
                  months[static_cast<std::size_t>(fields.tm_mon)].data(), fields.tm_year + 1900,
                  fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

std::optional<std::time_t> parseHttpDate(std::string_view text) {
    const std::string date(text);
    char month[4] = {};
    int year = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    // All six fields read, and nothing after them.
    const auto done = [&](int fields) {
        const bool whole = fields == 6 && used == static_cast<int>(date.size());
        // A pattern that stops early never reaches its %n, so a count left from the one before
        // would be taken for its own.
        used = 0;
        return whole;
    };
    // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    if (done(std::sscanf(date.c_str(), "%*3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", &day,
                         month, &year, &hour, &minute, &second, &used)) ||
        // asctime: Sun Nov  6 08:49:37 1994
        done(std::sscanf(date.c_str(), "%*3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", month, &day,
                         &hour, &minute, &second, &year, &used))) {
        const auto m = monthOf(month);
        return m ? fromFields(year, *m, day, hour, minute, second) : std::nullopt;
    }
    // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT; a two-digit year is taken
    // as the one within 50 years of now, as the RFC asks.
    if (done(std::sscanf(date.c_str(), "%*[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n", &day,
                         month, &year, &hour, &minute, &second, &used))) {
        const auto m = monthOf(month);
        std::tm now{};
        const std::time_t clock = std::time(nullptr);
        gmtime_r(&clock, &now);
        const int thisYear = now.tm_year + 1900;
        // In 2025, "94" becomes 2094, which is past 2075, and so 1994; "30" stays 2030.
        year += thisYear / 100 * 100;
        if (year > thisYear + 50) year -= 100;
        return m ? fromFields(year, *m, day, hour, minute, second) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace osmerin::docsite
