// Dates as people write them in their status lists and as covers print
// them: 2019-03-13, 2019/3/13, 2019年3月13日, 20190313.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace osmerin::docsite {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const Date&) const = default;
    // As the site writes it: YYYY-MM-DD.
    std::string text() const;
};

// A date of the calendar in one of the forms above, blanks around it
// allowed; nothing for anything else (2023-13-45, 2019.3, "去年").
std::optional<Date> readDate(std::string_view text);

// Today where the site runs.
Date today();

}  // namespace osmerin::docsite
