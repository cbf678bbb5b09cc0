// Status lists come from whoever fills a shared folder: any bytes give
// either no list or rows that each hold a number in its normal form and
// dates that write back as they read, with each problem on a row after the
// header; and what the editions make of them ends, cycles and all.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/editions/dates.h"
#include "docsite/editions/editions.h"
#include "docsite/editions/status_list.h"
#include "docsite/names/standard_number.h"
#include "fuzz/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin;
    using namespace osmerin::docsite;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto date = readDate(bytes))
        fuzz::require(readDate(date->text()) == date, "a date writes back as it reads");
    auto list = readStatusList(bytes);
    if (!list) return 0;
    for (const ListRow& row : list->rows) {
        fuzz::require(row.row >= 2, "a row comes after the header");
        fuzz::require(standardNumberIn(row.number) == row.number,
                      "a row's number is in its normal form");
        for (const auto& date : {row.facts.issued, row.facts.effective, row.facts.withdrawn})
            fuzz::require(!date || readDate(date->text()) == date, "a row's dates are dates");
    }
    for (const ListProblem& problem : list->problems)
        fuzz::require(problem.row >= 2 && !problem.why.empty(), "a problem names its row and why");
    // Each row's number held, in the order of their numbers as an index has
    // them.
    std::deque<std::string> keys;
    std::vector<HeldEdition> held;
    for (const ListRow& row : list->rows)
        held.push_back({row.number, keys.emplace_back(numberKey(row.number)),
                        codeLength(row.number), row.row, true, nullptr});
    std::sort(held.begin(), held.end(), [](const HeldEdition& a, const HeldEdition& b) {
        return numberOrder(a.key, a.codeLength) < numberOrder(b.key, b.codeLength);
    });
    const Editions editions(
        held, {std::make_shared<const ReadStatusList>(ReadStatusList{"list.csv", 0, *list})});
    for (const ListRow& row : list->rows) {
        const auto standing = editions.standing(row.number, Date{2024, 6, 1});
        for (const std::string& number : standing.inForce)
            fuzz::require(number != row.number, "an edition is never in force in its own place");
        editions.newestHeld(row.number, Date{2024, 6, 1});
    }
    return 0;
}
