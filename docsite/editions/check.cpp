/*
 * Turns a pasted list into rows that say where each standard stands today, and a row into the
 * cells of a table. checkList goes line by line and first settles which edition a number means;
 * status, replacements and newest held edition are then asked for that edition. checkCells fills
 * its six cells in the order checkColumns names them, so the two change together.
 */
#include "docsite/editions/check.h"

#include <algorithm>

#include "docsite/names/standard_number.h"
#include "docsite/text/scripts.h"

namespace osmerin::docsite {

std::vector<CheckRow> checkList(const Editions& editions, std::string_view text, Date today) {
    std::vector<CheckRow> rows;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = withoutOuterWhiteSpace(text.substr(0, end));
        // The last line may have no line break: end is then text.size(), and end + 1 would step
        // past the view.
        text.remove_prefix(std::min(text.size(), end + 1));
        if (line.empty()) continue;
        CheckRow& row = rows.emplace_back();
        row.input = std::string(line);
        const auto number = standardNumberIn(line);
        if (!number) continue;
        // A number without its year means its newest edition known.
        row.number = editions.edition(*number).value_or(*number);
        const auto standing = editions.standing(row.number, today);
        row.status = standing.status;
        // The ends of the chain, not its next step: for A replaced by B and B by C, the row shows
        // C.
        row.replacedBy = standing.inForce;
        row.newestHeld = editions.newestHeld(row.number, today);
        if (row.newestHeld) {
            row.newestHeldAs = editions.heldAs(*row.newestHeld);
            row.newestInForce =
                editions.standing(*row.newestHeld, today).status == EditionStatus::current;
        }
    }
    return rows;
}

std::vector<std::string> checkColumns() {
    return {"输入", "标准号", "状态", "代替它的标准", "库中最新版本", "是否现行"};
}

std::vector<std::string> checkCells(const CheckRow& row) {
    if (row.number.empty()) return {row.input, "", "不是标准号", "", "", ""};
    std::string replacedBy;
    for (const std::string& number : row.replacedBy)
        replacedBy += (replacedBy.empty() ? "" : "、") + number;
    return {row.input,
            row.number,
            std::string(statusWord(row.status)),
            replacedBy,
            row.newestHeld.value_or(""),
            !row.newestHeld     ? "无"
            : row.newestInForce ? "是"
                                : "否"};
}

}  // namespace osmerin::docsite
