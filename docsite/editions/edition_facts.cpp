/*
 * Merges what several sources say of an edition, field by field, and carries cover facts as text.
 * A field equal to its type's empty value counts as unsaid: fillFrom writes only into such fields,
 * and disagreesWith looks only at fields said on both sides. Sources are therefore merged from the
 * strongest to the weakest. coverFactsText and readCoverFacts use the same labels, so a label
 * changed in one has to change in the other.
 */
#include "docsite/editions/edition_facts.h"

#include <algorithm>
#include <array>
#include <utility>

namespace osmerin::docsite {
namespace {

// Read in both directions, by statusWord and readStatusWord, so no word may stand twice.
constexpr std::array<std::pair<EditionStatus, std::string_view>, 5> words = {{
    {EditionStatus::current, "现行"},
    {EditionStatus::upcoming, "即将实施"},
    {EditionStatus::replaced, "被代替"},
    {EditionStatus::withdrawn, "废止"},
    {EditionStatus::unknown, "状态未知"},
}};

template <typename T>
void fill(T& field, const T& weaker) {
    // A stated status of unknown is not unsaid: the optional holds a value, and a weaker source
    // does not replace it.
    if (field == T{}) field = weaker;
}

template <typename T>
bool differs(const T& one, const T& other) {
    // Vectors compare in order, so the same replacements listed in another order count as a
    // difference.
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

// The title, the status and replacedBy are not written, so they come back empty from
// readCoverFacts. Several replaced editions give a line each, in their order.
std::string coverFactsText(const EditionFacts& facts) {
    std::string text;
    const auto line = [&](std::string_view label, std::string_view value) {
        if (value.empty()) return;
        text += label;
        text += '\t';
        text += value;
        text += '\n';
    };
    for (const Replacement& replaced : facts.replaces)
        line(replaced.partial ? "部分代替" : "代替", replaced.number);
    for (const auto& [label, date] :
         {std::pair{"发布", &facts.issued}, std::pair{"实施", &facts.effective},
          std::pair{"废止", &facts.withdrawn}})
        if (*date) line(label, (*date)->text());
    line("英文名称", facts.englishTitle);
    line("备案号", facts.filing);
    return text;
}

EditionFacts readCoverFacts(std::string_view text) {
    EditionFacts facts;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(text.size(), end + 1));
        // The first tab parts label from value; later tabs stay in the value.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::string_view label = line.substr(0, tab);
        const std::string_view value = line.substr(tab + 1);
        if (label == "代替" || label == "部分代替") {
            facts.replaces.push_back({std::string(value), label == "部分代替"});
        } else if (label == "英文名称") {
            facts.englishTitle = value;
        } else if (label == "备案号") {
            facts.filing = value;
        } else {
            for (const auto& [named, date] :
                 {std::pair{"发布", &facts.issued}, std::pair{"实施", &facts.effective},
                  std::pair{"废止", &facts.withdrawn}})
                if (label == named) *date = readDate(value);
        }
    }
    return facts;
}

}  // namespace osmerin::docsite
