#include "docsite/names/standard_codes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "docsite/names/ascii.h"

namespace osmerin::docsite {

// The table's text, built into the program from standard_codes.tsv.
extern const char standardCodesTable[];

namespace {

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

// What may stand between two parts of a code, for the slash or the blank,
// in a text's reading form: / _ - . : + or a blank.
std::size_t joinerAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    switch (text[at]) {
        case '/':
        case '_':
        case '-':
        case '.':
        case ':':
        case '+':
        case ' ':
            return 1;
        default:
            return 0;
    }
}

struct Part {
    std::string letters;  // in capitals; "##" for two digits, "*" for a body
    std::string spelled;  // as the table writes it (GBn)
    bool body = false;
    // Where letters come before "##" (DB##): the digits' place, else npos.
    std::size_t digitsAfterLetters = std::string::npos;
};

NumberStyle styleOf(const std::string& kind) {
    if (kind == "cn" || kind == "cn-only") return NumberStyle::chinese;
    if (kind == "cn-part") return NumberStyle::chineseParts;
    if (kind == "cn-letter-only") return NumberStyle::chineseLetter;
    if (kind == "cn-series" || kind == "cn-series-only") return NumberStyle::chineseSeries;
    if (kind == "intl") return NumberStyle::international;
    if (kind == "intl-letter") return NumberStyle::internationalLetter;
    throw std::logic_error("standard codes: unknown kind " + kind);
}

}  // namespace

struct CodeEntry {
    std::string spelling;  // official, "##" or "*" where the text's own stand
    std::vector<Part> parts;
    NumberStyle style;
    bool derived;  // a /T or /Z form made from a Chinese code
    bool smallLettersToo;
    bool hasForms;  // a Chinese code with /T and /Z forms made from it
    // How a body ("*") may start where the text writes no joiner before it
    // (TJSATL); none: never without it.
    std::vector<std::string> unjoinedBodies;
};

namespace {

std::vector<Part> partsOf(const std::string& spelling) {
    std::vector<Part> parts(1);
    for (const char c : spelling) {
        if (c == '/' || c == ' ' || c == '-')
            parts.emplace_back();
        else {
            parts.back().letters += upper(c);
            parts.back().spelled += c;
        }
    }
    for (Part& p : parts) {
        p.body = p.letters == "*";
        if (const std::size_t digits = p.letters.find("##");
            digits != std::string::npos && digits > 0)
            p.digitsAfterLetters = digits;
    }
    return parts;
}

// The table, each code filed under its first letter.
struct Table {
    std::vector<CodeEntry> entries;
    std::array<std::vector<const CodeEntry*>, 26> byFirstLetter;
};

Table readTable() {
    Table table;
    auto& entries = table.entries;
    std::istringstream in(standardCodesTable);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) throw std::logic_error("standard codes: " + line);
        const std::string spelling = line.substr(0, tab);
        std::istringstream rest(line.substr(tab + 1));
        std::string kind;
        rest >> kind;
        const NumberStyle style = styleOf(kind);
        const bool chinese = kind.starts_with("cn");
        // Small letters for Chinese codes and longer foreign ones: "gb_t",
        // "iso"; two small letters of a foreign code are too often a word.
        const bool forms = chinese && !kind.ends_with("-only");
        CodeEntry& entry = entries.emplace_back(CodeEntry{
            spelling, partsOf(spelling), style, false, chinese || spelling.size() > 2, forms, {}});
        for (std::string start; rest >> start;) entry.unjoinedBodies.push_back(start);
        if (forms) {
            for (const char* suffix : {"/T", "/Z"}) {
                const std::string made = spelling + suffix;
                entries.push_back({made, partsOf(made), style, true, true, false, {}});
            }
        }
    }
    for (const CodeEntry& entry : entries)
        table.byFirstLetter[static_cast<std::size_t>(entry.parts[0].letters[0] - 'A')].push_back(
            &entry);
    return table;
}

const Table& table() {
    static const Table codes = readTable();
    return codes;
}

// Where the text still agrees with a code being matched.
struct Progress {
    std::size_t at;
    // Its letters: as the table spells them, or in one case throughout.
    bool asSpelled = true, capitals = false, small = false;
    std::size_t variable = 0, variableLength = 0;
};

// Matches one part of a code: its letters, "##" as two digits, "*" as a
// body of 2 to 10 capitals.
bool matchPart(std::string_view text, Progress& p, const Part& part) {
    if (part.body) {
        std::size_t end = p.at;
        while (end < text.size() && isUpper(text[end]) && end - p.at < 10) ++end;
        if (end - p.at < 2) return false;
        p.variable = p.at;
        p.variableLength = end - p.at;
        p.at = end;
        return true;
    }
    const std::string& letters = part.letters;
    // Covers write a province's two digits apart from their letters where a
    // slash follows them (DB 11/T 695): one blank is let pass there.
    const std::size_t digits = part.digitsAfterLetters;
    const bool apart = digits != std::string::npos && p.at + letters.size() + 1 < text.size() &&
                       text[p.at + digits] == ' ' && text[p.at + letters.size() + 1] == '/';
    const std::size_t length = letters.size() + (apart ? 1 : 0);
    if (p.at + length > text.size()) return false;
    for (std::size_t k = 0, at = p.at; k < letters.size(); ++k, ++at) {
        if (apart && k == digits) ++at;
        const char c = text[at];
        if (letters[k] == '#') {
            if (!isDigit(c)) return false;
            if (p.variableLength == 0) p.variable = at;
            ++p.variableLength;
            continue;
        }
        if (upper(c) != letters[k] || !isLetter(c)) return false;
        p.asSpelled = p.asSpelled && c == part.spelled[k];
        (isLower(c) ? p.small : p.capitals) = true;
    }
    p.at += length;
    return true;
}

std::optional<CodeAt> match(std::string_view text, std::size_t at, const CodeEntry& entry) {
    Progress p{at};
    bool joined = false;
    for (std::size_t i = 0; i < entry.parts.size(); ++i) {
        if (i > 0) {
            const std::size_t joiner = joinerAt(text, p.at);
            joined = joiner > 0;
            p.at += joiner;
        }
        if (!matchPart(text, p, entry.parts[i])) return std::nullopt;
        if (entry.parts[i].body && !joined) {
            const std::string_view body = text.substr(p.variable, p.variableLength);
            if (std::none_of(entry.unjoinedBodies.begin(), entry.unjoinedBodies.end(),
                             [&](const std::string& s) { return body.starts_with(s); }))
                return std::nullopt;
        }
    }
    if (!p.asSpelled && (p.small && (p.capitals || !entry.smallLettersToo))) return std::nullopt;
    return CodeAt{&entry, p.at, p.variable, p.variableLength};
}

}  // namespace

NumberStyle CodeAt::style() const {
    return entry->style;
}

std::string CodeAt::spelling(std::string_view text) const {
    std::string code = entry->spelling;
    const std::string_view own = text.substr(variable, variableLength);
    if (const auto hashes = code.find("##"); hashes != std::string::npos)
        code.replace(hashes, 2, own);
    else if (const auto star = code.find('*'); star != std::string::npos)
        code.replace(star, 1, own);
    return code;
}

std::vector<std::string> CodeAt::kin(std::string_view text) const {
    const std::string own = spelling(text);
    if (entry->hasForms) return {own + "/T", own + "/Z"};
    if (!entry->derived) return {};
    const std::string base = own.substr(0, own.size() - 2);
    return {base, base + (own.ends_with("/T") ? "/Z" : "/T")};
}

std::vector<CodeAt> codesAt(std::string_view text, std::size_t at) {
    if (at >= text.size() || !isLetter(text[at])) return {};
    if (at > 0 && isLetter(text[at - 1])) return {};
    std::vector<CodeAt> found;
    for (const CodeEntry* entry :
         table().byFirstLetter[static_cast<std::size_t>(upper(text[at]) - 'A')])
        if (const auto code = match(text, at, *entry)) found.push_back(*code);
    std::stable_sort(found.begin(), found.end(), [](const CodeAt& a, const CodeAt& b) {
        if (a.end != b.end) return a.end > b.end;
        return !a.entry->derived && b.entry->derived;
    });
    return found;
}

}  // namespace osmerin::docsite
