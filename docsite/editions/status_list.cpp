/*
 * Turns the bytes of a CSV list of standards into one set of facts for each standard number, with
 * notes on the rows that could not be read. readStatusList brings the text to UTF-8, has columnsOf
 * find the columns in the first record, then passes the later records that are not blank to
 * readRow. That gives back facts or a reason, and a reason goes into the list's problems. Rows
 * whose numbers share a key are merged in the place of the first, so the list keeps the order in
 * which numbers first appear.
 */
#include "docsite/editions/status_list.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "docsite/editions/csv_rows.h"
#include "docsite/names/standard_number.h"
#include "docsite/text/encodings.h"
#include "docsite/text/scripts.h"

namespace osmerin::docsite {
namespace {

// The values index both headings and the array columnsOf fills, so their order must be that of
// headings. number must stay first, as columnsOf looks for a second column from the next entry on,
// and columns must stay last, as it is the count.
enum Column { number, title, status, replaces, replacedBy, issued, effective, withdrawn, columns };

constexpr std::array<std::string_view, columns> headings = {
    "标准号", "标准名称", "状态", "代替", "被代替", "发布日期", "实施日期", "废止日期"};

// Where each column stands in a row, or -1; nothing unless the row names
// the number and at least one other.
std::optional<std::array<int, columns>> columnsOf(const std::vector<std::string>& header) {
    std::array<int, columns> at;
    at.fill(-1);
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string_view cell = withoutOuterWhiteSpace(header[i]);
        // A heading that stands twice in the row keeps its first place, because a filled entry is
        // not written again.
        for (std::size_t c = 0; c < columns; ++c)
            if (cell == headings[c] && at[c] < 0) at[c] = static_cast<int>(i);
    }
    const bool another = std::any_of(at.begin() + 1, at.end(), [](int i) { return i >= 0; });
    if (at[number] < 0 || !another) return std::nullopt;
    return at;
}

// Text without a leading byte order mark, as UTF-8.
std::string listText(std::string_view bytes) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (bytes.starts_with(mark)) bytes.remove_prefix(mark.size());
    return utf8OrGb18030Text(bytes);
}

// One row's facts, or why it cannot be read.
struct ReadRow {
    std::string number;
    EditionFacts facts;
    std::string why;
};

ReadRow readRow(const std::vector<std::string>& cells, const std::array<int, columns>& at) {
    const auto cell = [&](Column c) {
        // A column may be absent (-1) and a row may be shorter than the header; both read as an
        // empty cell, which the code below takes as nothing said.
        return at[c] >= 0 && static_cast<std::size_t>(at[c]) < cells.size()
                   ? withoutOuterWhiteSpace(cells[static_cast<std::size_t>(at[c])])
                   : std::string_view();
    };
    ReadRow read;
    const std::string_view written = cell(number);
    // A filled why is how readStatusList knows that a row failed, so the early returns drop the
    // facts read so far and carry just the reason.
    if (written.empty()) return {{}, {}, "没有标准号"};
    const auto standard = standardNumberIn(written);
    if (!standard) return {{}, {}, quoted(written) + "不是标准号"};
    read.number = *standard;
    EditionFacts& facts = read.facts;
    facts.title = std::string(cell(title));
    if (const std::string_view word = cell(status); !word.empty()) {
        const auto said = readStatusWord(word);
        if (!said) return {{}, {}, "状态" + quoted(word) + "不是现行、即将实施、被代替或废止"};
        // A word understood as unknown leaves the status unset, and the rest of the row is still
        // read.
        if (*said != EditionStatus::unknown) facts.status = said;
    }
    for (const auto& [c, dates] :
         {std::pair{issued, &facts.issued}, std::pair{effective, &facts.effective},
          std::pair{withdrawn, &facts.withdrawn}}) {
        const std::string_view date = cell(c);
        if (date.empty()) continue;
        *dates = readDate(date);
        if (!*dates) return {{}, {}, std::string(headings[c]) + quoted(date) + "不是日期"};
    }
    for (const Column c : {replaces, replacedBy}) {
        const std::string_view numbers = cell(c);
        if (numbers.empty()) continue;
        auto replacements = readReplacements(numbers);
        if (!replacements)
            return {{}, {}, std::string(headings[c]) + quoted(numbers) + "中有不是标准号的"};
        if (c == replaces) {
            facts.replaces = std::move(*replacements);
        } else {
            // Just the numbers are kept in this direction; the partial mark readReplacements may
            // set is dropped.
            for (Replacement& each : *replacements)
                facts.replacedBy.push_back(std::move(each.number));
        }
    }
    return read;
}

bool blankRow(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) {
        return withoutOuterWhiteSpace(cell).empty();
    });
}

}  // namespace

std::string quoted(std::string_view text) {
    return "「" + std::string(text) + "」";
}

std::optional<std::vector<Replacement>> readReplacements(std::string_view cell) {
    std::vector<Replacement> read;
    std::string_view rest = cell;
    while (!rest.empty()) {
        std::size_t end = rest.size();
        std::size_t skip = 0;
        // Finds the nearest separator of whatever kind; an absent kind gives npos, which is never
        // below end. In "GB 1-2000；GB 2-2001" end is 9 and skip is 3, the length of "；" in UTF-8,
        // so the next piece starts at byte 12.
        for (const std::string_view split : {",", "，", ";", "；", "、", "\n"}) {
            const std::size_t found = rest.find(split);
            if (found < end) {
                end = found;
                skip = split.size();
            }
        }
        std::string_view piece = withoutOuterWhiteSpace(rest.substr(0, end));
        rest.remove_prefix(std::min(rest.size(), end + skip));
        // Doubled or trailing separators leave empty pieces. A cell of nothing but separators
        // therefore gives an empty list, not a failure.
        if (piece.empty()) continue;
        Replacement replacement;
        if (piece.starts_with("部分代替")) {
            replacement.partial = true;
            piece.remove_prefix(std::string_view("部分代替").size());
        } else if (piece.starts_with("代替")) {
            piece.remove_prefix(std::string_view("代替").size());
        }
        auto number = standardNumberIn(withoutOuterWhiteSpace(piece));
        if (!number) return std::nullopt;
        replacement.number = std::move(*number);
        read.push_back(std::move(replacement));
    }
    return read;
}

std::optional<StatusList> readStatusList(std::string_view bytes, std::size_t mostRows) {
    const std::string text = listText(bytes);
    std::size_t at = 0;
    std::vector<std::string> cells;
    nextCsvRecord(text, at, cells);
    const auto columnsAt = columnsOf(cells);
    if (!columnsAt) return std::nullopt;
    StatusList list;
    std::unordered_map<std::string, std::size_t> rowOf;  // by number key, into list.rows
    // Bounded by the text as well as by mostRows, so that a short list does not reserve room for
    // the full limit: 1600 bytes reserve 100 entries.
    rowOf.reserve(std::min(mostRows, text.size() / 16));
    std::size_t row = 1;
    while (at < text.size()) {
        // The header and blank rows count towards the limit. With mostRows at 3, rows 2 and 3 are
        // read and the problem names row 4.
        if (row >= mostRows) {
            list.problems.push_back(
                {row + 1, "表格超过 " + std::to_string(mostRows) + " 行，从本行起未读"});
            break;
        }
        nextCsvRecord(text, at, cells);
        ++row;
        if (blankRow(cells)) continue;
        ReadRow read = readRow(cells, *columnsAt);
        if (!read.why.empty()) {
            list.problems.push_back({row, std::move(read.why)});
            continue;
        }
        std::string key = numberKey(read.number);
        // The key is copied into the map because it is moved into the row below. For a key already
        // there, emplace changes nothing and gives the earlier entry.
        const auto [earlier, first] = rowOf.emplace(key, list.rows.size());
        if (first) {
            list.rows.push_back(
                {row, std::move(read.number), std::move(key), std::move(read.facts)});
            continue;
        }
        ListRow& kept = list.rows[earlier->second];
        // Compared before fillFrom, while read.facts still holds just what this row said.
        if (read.facts.disagreesWith(kept.facts))
            list.problems.push_back({row, "与第 " + std::to_string(kept.row) + " 行的" +
                                              quoted(kept.number) + "所说不同，以本行为准"});
        read.facts.fillFrom(kept.facts);
        // The merged entry now points at the later row, but keeps the number as the earlier row
        // had it.
        kept.row = row;
        kept.facts = std::move(read.facts);
    }
    return list;
}

}  // namespace osmerin::docsite
