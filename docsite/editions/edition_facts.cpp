#include "docsite/editions/edition_facts.h"

#include <array>
#include <utility>

namespace osmerin::docsite {
namespace {

constexpr std::array<std::pair<EditionStatus, std::string_view>, 5> words = {{
    {EditionStatus::current, "现行"},
    {EditionStatus::upcoming, "即将实施"},
    {EditionStatus::replaced, "被代替"},
    {EditionStatus::withdrawn, "废止"},
    {EditionStatus::unknown, "状态未知"},
}};

template <typename T>
void fill(T& field, const T& weaker) {
    if (field == T{}) field = weaker;
}

template <typename T>
bool differs(const T& one, const T& other) {
    return one != T{} && other != T{} && one != other;
}

}  // namespace

std::string_view statusWord(EditionStatus status) {
    for (const auto& [each, word] : words)
        if (each == status) return word;
    return {};
}

std::optional<EditionStatus> readStatusWord(std::string_view word) {
    for (const auto& [each, written] : words)
        if (written == word) return each;
    return std::nullopt;
}

void EditionFacts::fillFrom(const EditionFacts& weaker) {
    fill(title, weaker.title);
    fill(englishTitle, weaker.englishTitle);
    fill(filing, weaker.filing);
    fill(status, weaker.status);
    fill(replaces, weaker.replaces);
    fill(replacedBy, weaker.replacedBy);
    fill(issued, weaker.issued);
    fill(effective, weaker.effective);
    fill(withdrawn, weaker.withdrawn);
}

bool EditionFacts::disagreesWith(const EditionFacts& other) const {
    return differs(title, other.title) || differs(englishTitle, other.englishTitle) ||
           differs(filing, other.filing) || differs(status, other.status) ||
           differs(replaces, other.replaces) || differs(replacedBy, other.replacedBy) ||
           differs(issued, other.issued) || differs(effective, other.effective) ||
           differs(withdrawn, other.withdrawn);
}

}  // namespace osmerin::docsite
