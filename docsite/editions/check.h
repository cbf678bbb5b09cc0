// A check of a list of standards for currency (标准查新): one row for each
// line that holds a number, or says it holds none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/editions/editions.h"

namespace osmerin::docsite {

struct CheckRow {
    std::string input;   // the line as it was typed or pasted
    std::string number;  // as read from it; empty where it holds none
    EditionStatus status = EditionStatus::unknown;
    std::vector<std::string> replacedBy;  // along the chain, what is in force now
    // The newest edition the library holds, and its document.
    std::optional<std::string> newestHeld;
    std::optional<std::uint64_t> newestHeldAs;
    bool newestInForce = false;  // that edition is the one in force
};

// One row for each line of `text` that is not blank: a number typed alone,
// or a line of a document's 规范性引用文件 (its first number).
std::vector<CheckRow> checkList(const Editions& editions, std::string_view text, Date today);

// The words a row's columns are written in: 输入, 标准号, 状态, 代替它的标准,
// 库中最新版本, 是否现行 (是, 否, or 无 where the library holds none). A line
// without a number has the status 不是标准号.
std::vector<std::string> checkColumns();
std::vector<std::string> checkCells(const CheckRow& row);

}  // namespace osmerin::docsite
