// A status list people keep beside their standards: a CSV file (UTF-8, with
// or without its byte order mark, or GB18030) whose first row names 标准号
// and at least one of 标准名称, 状态, 代替, 被代替, 发布日期, 实施日期 and
// 废止日期, as the national catalogue exports it and as hand-kept sheets
// have it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/editions/edition_facts.h"

namespace osmerin::docsite {

struct ListRow {
    std::size_t row;     // as a spreadsheet numbers it: the header is 1
    std::string number;  // the site's spelling
    std::string key;     // as numbers are compared (numberKey)
    EditionFacts facts;
};

// A row that could not be read, or a note on one that was.
struct ListProblem {
    std::size_t row;
    std::string why;
};

struct StatusList {
    // One for each number: where a number stands on several rows, the
    // later wins field by field (and a problem says so where they differ).
    std::vector<ListRow> rows;
    std::vector<ListProblem> problems;
};

// More rows than any catalogue holds: a list past them is read that far and
// the rest named, so that a hostile file cannot take the site's memory.
constexpr std::size_t mostListRows = 300'000;

// Larger than the national catalogue's whole export: a larger list is named
// as too large rather than read into memory.
constexpr std::size_t mostListBytes = std::size_t{32} << 20;

// The list in `bytes`, its first `mostRows` rows; nothing when its first row
// does not name the columns of one.
std::optional<StatusList> readStatusList(std::string_view bytes,
                                         std::size_t mostRows = mostListRows);

// A number or a cell as the site's notes quote it: 「GB 1-2000」.
std::string quoted(std::string_view text);

// The numbers of a cell of 代替 or 被代替: several, split by commas,
// semicolons or 、, each perhaps after 部分代替 (or 代替); nothing when one
// of them is no number.
std::optional<std::vector<Replacement>> readReplacements(std::string_view cell);

}  // namespace osmerin::docsite
