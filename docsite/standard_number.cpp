/*
 * Takes file names apart into a standard number and a title, and finds a typed query inside a
 * number. The reader moves one byte offset from left to right over code, number, year and title,
 * and gives up when the code or the number is missing. Matching reduces number and query to the
 * same bare form, then maps the hit back to bytes of the number as written. Both expect UTF-8,
 * which the decoding functions are there to make from raw bytes.
 */
#include "docsite/standard_number.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace osmerin::docsite {
namespace {

// Codes of standards that may be written in any case; any other code must
// be written in capitals, so that "Report 2020.pdf" names no standard.
constexpr std::array<std::string_view, 30> knownCodes = {
    "GB", "JB",  "HG",  "YY", "DL", "QB", "SH", "ISO", "IEC", "EN",
    "JG", "JGJ", "CJJ", "SL", "TB", "YD", "NB", "SY",  "HJ",  "GA",
    "JC", "JT",  "JTG", "MT", "NY", "YB", "FZ", "CB",  "DIN", "ASTM"};

// The second part of a code after its slash: GB/T, GB/Z, ISO/IEC.
constexpr std::array<std::string_view, 3> codeSuffixes = {"T", "Z", "IEC"};

// ASCII only, so the first byte of a Chinese title ends a run of letters.
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return upper(c); });
    return out;
}

bool contains(const auto& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The slash, and the full-width solidus and division slash that stand for it.
constexpr std::array<std::string_view, 3> slashes = {"/", "\xEF\xBC\x8F", "\xE2\x88\x95"};
// Blanks, the ideographic space among them.
constexpr std::array<std::string_view, 3> blanks = {" ", "\t", "\xE3\x80\x80"};
// The ways a file name writes the slash that it cannot hold, and the slash.
constexpr std::array<std::string_view, 6> slashSpellings = {slashes[0], slashes[1], slashes[2],
                                                            "_",        "-",        " "};
constexpr std::array<std::string_view, 3> dashes = {"-", "\xE2\x80\x94", "\xE2\x80\x93"};
// What may stand between the number and the title.
constexpr std::array<std::string_view, 9> separators = {
    " ", "_", "-", "\t", "\xE2\x80\x94", "\xE2\x80\x93", "\xE3\x80\x80", "\xEF\xBC\x9A", ":"};

// The spelling from `list` that `text` starts with at `at`, or 0.
std::size_t startsWithAny(std::string_view text, std::size_t at, const auto& list) {
    // at may equal text.size(), where nothing matches, but not exceed it: substr would throw.
    for (std::string_view s : list)
        if (text.substr(at).starts_with(s)) return s.size();
    return 0;
}

std::size_t run(std::string_view text, std::size_t at, bool (*in)(char)) {
    std::size_t end = at;
    while (end < text.size() && in(text[end])) ++end;
    return end - at;
}

bool allCapitals(std::string_view letters) {
    return std::all_of(letters.begin(), letters.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A code of letters that may stand alone: known, or 2 to 5 capitals.
bool isCode(std::string_view written) {
    return contains(knownCodes, upper(written)) ||
           (written.size() >= 2 && written.size() <= 5 && allCapitals(written));
}

// Reads the code at the start of `text`; moves `at` past it.
std::optional<std::string> readCode(std::string_view text, std::size_t& at) {
    const std::size_t letters = run(text, 0, isLetter);
    if (letters == 0) return std::nullopt;
    const std::string_view first = text.substr(0, letters);
    // Written with a slash's stand-in: "GB_T", "GB／T", "ISO IEC".
    if (const std::size_t slash = startsWithAny(text, letters, slashSpellings); slash > 0) {
        // In "GB 1.1" the blank passes for a slash, but no letters follow, so the suffix is empty
        // and the code is read further down. "GB_T 1.1" gives the suffix "T" and moves at to 4.
        const std::size_t second = run(text, letters + slash, isLetter);
        const std::string suffix = upper(text.substr(letters + slash, second));
        if (contains(codeSuffixes, suffix) && isCode(first)) {
            at = letters + slash + second;
            return upper(first) + "/" + suffix;
        }
    }
    at = letters;
    if (contains(knownCodes, upper(first))) return upper(first);
    // Written without one: "GBT", "JBT", "ISOIEC".
    for (std::string_view suffix : codeSuffixes) {
        // The head keeps at least two letters: "GBT" splits into "GB" and "T", while "XT" is too
        // short to split.
        if (first.size() <= suffix.size() + 1) continue;
        const std::string_view head = first.substr(0, first.size() - suffix.size());
        if (upper(first.substr(head.size())) == suffix && isCode(head))
            return upper(head) + "/" + std::string(suffix);
    }
    // Unknown capitals are tried whole only after the split, so "ABCT" has already become "ABC/T".
    if (isCode(first)) return upper(first);
    return std::nullopt;
}

// The name without an extension of 1 to 8 letters and digits.
std::string_view stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    const std::string_view extension = name.substr(dot + 1);
    // A dot inside a number must not be taken for the extension's: in "GB 1.1" the part after it
    // has no letter, in "GB 1.1-2020" it has a dash, so both names stay whole.
    const bool plausible = !extension.empty() && extension.size() <= 8 &&
                           std::all_of(extension.begin(), extension.end(),
                                       [](char c) { return isLetter(c) || isDigit(c); }) &&
                           std::any_of(extension.begin(), extension.end(), isLetter);
    return plausible ? name.substr(0, dot) : name;
}

// searchKey, and where in the text each kept byte came from.
std::string comparable(std::string_view text, std::vector<std::size_t>* origins) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A byte is either dropped or kept with its origin, so origins grows in step with out:
        // "GB/T 1.1" gives "GBT1.1" and origins 0, 1, 3, 5, 6, 7.
        if (const std::size_t skip =
                std::max(startsWithAny(text, i, blanks), startsWithAny(text, i, slashes))) {
            i += skip;
            continue;
        }
        out += upper(text[i]);
        if (origins != nullptr) origins->push_back(i);
        ++i;
    }
    return out;
}

}  // namespace

bool isUtf8Text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t least = 0;
        if (lead > 0xF4) return false;
        if (lead >= 0xF0) {
            length = 4;
            least = 0x10000;
        } else if (lead >= 0xE0) {
            length = 3;
            least = 0x800;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            least = 0x80;
        } else if (lead >= 0x80) {
            return false;
        }
        if (i + length > text.size()) return false;
        // The mask leaves the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // least is the smallest code that needs this many bytes, so overlong forms fail: E0 80 AF
        // decodes to 0x2F, below 0x800. Surrogates and codes past U+10FFFF fail too.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string fileNameText(std::string_view bytes) {
    // UTF-8 is tried first because its check is strict, while GB18030 would read much UTF-8 as
    // other characters.
    if (isUtf8Text(bytes)) return std::string(bytes);
    return gb18030Text(bytes);
}

std::string gb18030Text(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    // Without a converter the bytes come back unchanged, whether or not they are UTF-8.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    std::string out(bytes.size() * 2 + 4, '\0');  // 2 bytes give at most 3, 4 give 4
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t oLeft = out.size();
    // iconv stops at a sequence it cannot read, with in and o just past what it converted; the
    // loop then marks one byte and resumes at the next, so "A", FF, "B" keeps both letters.
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1)) {
        // The mark takes three bytes, so the loop ends rather than write past the buffer.
        if (errno == E2BIG || oLeft < 3) break;
        std::memcpy(o, "\xEF\xBF\xBD", 3);  // U+FFFD for what GB18030 cannot read either
        o += 3;
        oLeft -= 3;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - oLeft);
    return out;
}

std::string searchKey(std::string_view text) {
    return comparable(text, nullptr);
}

std::string withBlankControls(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out[i] = ' ';
        } else if (byte == 0xC2 && i + 1 < out.size() &&
                   static_cast<unsigned char>(out[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(out[i + 1]) >= 0x80) {
            out.replace(i, 2, " ");  // C1 controls, U+0080 to U+009F
        }
    }
    return out;
}

std::optional<NamedStandard> readStandardName(std::string_view fileName) {
    const std::string shown = withBlankControls(fileName);
    // name and the title cut from it are views into shown, which must live until the title is
    // copied at the return.
    const std::string_view name = stem(shown);
    std::size_t at = 0;
    const auto code = readCode(name, at);
    if (!code) return std::nullopt;
    while (at < name.size() && (name[at] == ' ' || name[at] == '_' || name[at] == '-')) ++at;

    const std::size_t numberStart = at;
    at += run(name, at, isDigit);
    // A code alone is no standard: "ISO image.iso" ends here.
    if (at == numberStart) return std::nullopt;
    while (at + 1 < name.size() && name[at] == '.' && isDigit(name[at + 1]))
        at += 1 + run(name, at + 1, isDigit);
    std::string number = *code + " " + std::string(name.substr(numberStart, at - numberStart));

    if (const std::size_t dash = startsWithAny(name, at, dashes); dash > 0) {
        const std::size_t digits = run(name, at + dash, isDigit);
        // Only a run of exactly four or two digits is a year, joined by a plain hyphen whichever
        // dash was written. In "GB 150-3 Title" the single digit is none, so the number is "GB
        // 150" and the title "3 Title".
        if (digits == 4 || digits == 2) {
            number += '-';
            number += name.substr(at + dash, digits);
            at += dash + digits;
        }
    }
    while (const std::size_t s = at < name.size() ? startsWithAny(name, at, separators) : 0)
        at += s;
    std::string_view title = name.substr(at);
    while (!title.empty() && (title.back() == ' ' || title.back() == '\t')) title.remove_suffix(1);
    return NamedStandard{std::move(number), std::string(title)};
}

std::optional<Match> findNumber(std::string_view number, std::string_view query) {
    std::vector<std::size_t> origins;
    const std::string haystack = comparable(number, &origins);
    const std::string needle = searchKey(query);
    // Blanks or a slash alone also reduce to nothing; without this return the last line would
    // index origins one before the match.
    if (needle.empty()) return Match{0, 0};
    const auto at = haystack.find(needle);
    if (at == std::string::npos) return std::nullopt;
    // "t1.1" in "GB/T 1.1-2020" is found at 2 in "GBT1.1-2020"; origins gives 3 and 7, so the
    // range is 3 to 8, "T 1.1", with the skipped blank inside.
    return Match{origins[at], origins[at + needle.size() - 1] + 1};
}

}  // namespace osmerin::docsite
