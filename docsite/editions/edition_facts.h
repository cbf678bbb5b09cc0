// What a status list or a cover says of one edition of a standard: each
// field may be unsaid.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/editions/dates.h"

namespace osmerin::docsite {

enum class EditionStatus { current, upcoming, replaced, withdrawn, unknown };

// The status as the site writes it: 现行, 即将实施, 被代替, 废止, 状态未知.
std::string_view statusWord(EditionStatus status);
// A status as lists write it; none for a word that is no status.
std::optional<EditionStatus> readStatusWord(std::string_view word);

// Another edition, in the site's spelling of its number (GB 50016-2014).
struct Replacement {
    std::string number;
    bool partial = false;  // 部分代替
    bool operator==(const Replacement&) const = default;
};

struct EditionFacts {
    std::string title;
    std::string englishTitle;
    std::string filing;  // 备案号
    std::optional<EditionStatus> status;
    std::vector<Replacement> replaces;
    std::vector<std::string> replacedBy;
    std::optional<Date> issued;     // 发布日期
    std::optional<Date> effective;  // 实施日期
    std::optional<Date> withdrawn;  // 废止日期

    // Fills what is unsaid here from `weaker`: what a source says wins over
    // a weaker one field by field, and an unsaid field clears nothing.
    void fillFrom(const EditionFacts& weaker);
    // Whether a field said in both says other things.
    bool disagreesWith(const EditionFacts& other) const;
    bool operator==(const EditionFacts&) const = default;
};

// What a cover says as one text, a field a line ("实施\t2012-08-01"), to
// be carried from the reader and kept in the store; and back. A line that
// is no field of a known label, or whose value does not read, is left out.
std::string coverFactsText(const EditionFacts& facts);
EditionFacts readCoverFacts(std::string_view text);

}  // namespace osmerin::docsite
