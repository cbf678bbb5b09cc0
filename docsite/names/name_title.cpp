#include "docsite/names/name_title.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <utility>
#include <vector>

#include "docsite/names/ascii.h"
#include "docsite/names/reading_form.h"

namespace osmerin::docsite {
namespace {

// Between a number and what follows it in a name, and on either side of a
// title: blanks, dashes, '_', '+' and colons, full-width ones included.
bool isSeparator(UChar32 c) {
    const UChar32 plain = readsAs(c);
    return plain == ' ' || plain == '-' || plain == '_' || plain == '+' || plain == ':';
}

// Brackets are those Unicode pairs: ( ), （ ）, [ ], 《 》, 【 】, ...
UBidiPairedBracketType bracketType(UChar32 c) {
    return c < 0 ? U_BPT_NONE
                 : static_cast<UBidiPairedBracketType>(
                       u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE));
}

bool isOpening(UChar32 c) {
    return bracketType(c) == U_BPT_OPEN;
}

bool isClosing(UChar32 c) {
    return bracketType(c) == U_BPT_CLOSE;
}

constexpr UChar32 ideographicComma = 0x3001;  // 、
constexpr UChar32 bookTitleOpening = 0x300A;  // 《

// A serial or asset number before the rest of a name: "18、", "2.", "001-",
// "PDF-014-", "1744291525-".
std::size_t serialPrefix(std::string_view text) {
    std::size_t at = run(text, 0, isLetter);
    if (at > 5) return 0;
    if (at > 0) {
        if (at >= text.size() || (text[at] != '-' && text[at] != '_')) return 0;
        ++at;
    }
    const std::size_t digits = run(text, at, isDigit);
    if (digits == 0) return 0;
    at += digits;
    if (at + 1 < text.size() && text[at] == '-' && isDigit(text[at + 1]))
        at += 1 + run(text, at + 1, isDigit);  // "11-2、"
    if (at >= text.size()) return 0;
    const Character end = firstCharacter(text.substr(at));
    const UChar32 plain = readsAs(end.c);
    const bool ends =
        plain == '.' || plain == '-' || plain == '_' || plain == ' ' || end.c == ideographicComma;
    return ends ? at + end.size : 0;
}

// Cuts separators from the ends of a piece of a name, and the brackets
// that opened before its number (at its end) or closed after it (at its
// start).
std::string_view trimEdges(std::string_view text) {
    while (!text.empty()) {
        const Character first = firstCharacter(text);
        if (isSeparator(first.c) || isClosing(first.c)) {
            text.remove_prefix(first.size);
            continue;
        }
        const Character last = lastCharacter(text);
        if (isSeparator(last.c) || isOpening(last.c)) {
            text.remove_suffix(last.size);
            continue;
        }
        break;
    }
    return text;
}

std::string utf8(UChar32 c) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(bytes), length, c);  // c is a bracket
    return std::string(bytes, static_cast<std::size_t>(length));
}

// Drops a bracket whose partner was cut away with the number: a closing one
// with no opening before it, and the last openings of a kind left unclosed.
std::string balanced(std::string_view text) {
    std::vector<std::pair<UChar32, int>> open;  // per kind of opening: how many
    const auto depth = [&](UChar32 opening) -> int& {
        for (auto& [kind, count] : open)
            if (kind == opening) return count;
        return open.emplace_back(opening, 0).second;
    };
    std::string out;
    out.reserve(text.size());
    for (std::string_view rest = text; !rest.empty();) {
        const Character character = firstCharacter(rest);
        const std::string_view itself = rest.substr(0, character.size);
        rest.remove_prefix(character.size);
        const UBidiPairedBracketType type = bracketType(character.c);
        if (type == U_BPT_OPEN) {
            ++depth(character.c);
        } else if (type == U_BPT_CLOSE) {
            int& count = depth(u_getBidiPairedBracket(character.c));
            if (count == 0) continue;
            --count;
        }
        out += itself;
    }
    for (const auto& [kind, count] : open) {
        const std::string spelling = utf8(kind);
        for (int left = count; left > 0; --left) out.erase(out.rfind(spelling), spelling.size());
    }
    return out;
}

// '+' and '_' (full-width ones too) that join two parts of a name stand
// for a blank; a run of them beside a blank or at an edge ("C++ ") stays.
std::string withBlankJoiners(std::string_view text) {
    // Their full-width and small forms by name: asking the normalizer of
    // every character of every name is a tenth of indexing a folder.
    const auto isJoiner = [](UChar32 c) {
        return c == '+' || c == '_' || c == 0xFF0B || c == 0xFF3F || c == 0xFE62 ||
               (c >= 0xFE4D && c <= 0xFE4F);
    };
    // Most titles hold none: the bytes of all of them are '+', '_' or a
    // three-byte form's first.
    if (text.find_first_of("+_\xEF") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    bool partBefore = false;  // a character that is no blank nor joiner just before
    for (std::string_view rest = text; !rest.empty();) {
        const Character character = firstCharacter(rest);
        if (!isJoiner(character.c)) {
            out += rest.substr(0, character.size);
            partBefore = !u_isUWhiteSpace(character.c);
            rest.remove_prefix(character.size);
            continue;
        }
        std::size_t joiners = 0;
        for (Character next = character; isJoiner(next.c);) {
            joiners += next.size;
            if (joiners == rest.size()) break;
            next = firstCharacter(rest.substr(joiners));
        }
        const std::string_view after = rest.substr(joiners);
        const bool partAfter = !after.empty() && !u_isUWhiteSpace(firstCharacter(after).c);
        if (partBefore && partAfter)
            out += ' ';
        else
            out += rest.substr(0, joiners);
        rest.remove_prefix(joiners);
        partBefore = false;
    }
    return out;
}

// An edition mark that a name puts before its title, "(2018年版)", put after
// it, where people write it.
std::string withEditionAfter(std::string_view title) {
    if (title.empty()) return std::string(title);
    const Character first = firstCharacter(title);
    if (!isOpening(first.c)) return std::string(title);
    const std::string closing = utf8(u_getBidiPairedBracket(first.c));
    const std::size_t end = title.find(closing, first.size);
    if (end == std::string_view::npos) return std::string(title);
    const std::string_view mark = title.substr(0, end + closing.size());
    const std::string_view rest = trimEdges(title.substr(mark.size()));
    if (rest.empty() || mark.find("版") == std::string_view::npos) return std::string(title);
    return std::string(rest) + std::string(mark);
}

}  // namespace

std::string titleAround(std::string_view name, std::size_t from, std::size_t to) {
    std::string_view before = name.substr(0, from);
    before.remove_prefix(serialPrefix(before));
    before = trimEdges(before);
    const std::string_view after = trimEdges(name.substr(to));
    std::string title(before);
    if (!before.empty() && !after.empty()) title += ' ';
    title += after;
    title = balanced(title);
    // 《Title》 alone: the marks only say it is a title.
    const std::string open = utf8(bookTitleOpening);
    const std::string close = utf8(u_getBidiPairedBracket(bookTitleOpening));
    if (title.starts_with(open) && title.ends_with(close) &&
        title.find(open, open.size()) == std::string::npos)
        title = title.substr(open.size(), title.size() - open.size() - close.size());
    // balanced() left no bracket for trimEdges to cut but separators.
    return withEditionAfter(trimEdges(withBlankJoiners(title)));
}

}  // namespace osmerin::docsite
