/*
 * Builds the site's paths from their parts and takes them apart again, with the header's constants
 * as the fixed pieces. Only searchPath escapes what it is given; downloadPath and documentPath
 * append the docID as it stands. The two readers return views into the path passed to them, so
 * that text must outlive the result.
 */
#include "site/addresses.h"

#include <algorithm>
#include <charconv>

namespace osmerin::addresses {
namespace {

// ASCII ranges spelled out: <cctype> follows the process's locale.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isDigits(std::string_view text) {
    // all_of is true of an empty range, so emptiness is refused apart: "/doc.htm" holds no docID.
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

}  // namespace

std::string percentEncoded(std::string_view text, std::string_view kept) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
                           c == '-' || c == '.' || c == '_' || c == '~' ||
                           kept.find(c) != std::string_view::npos;
        if (plain) {
            out += c;
            continue;
        }
        // char may be signed, and a negative value would index outside the table. As unsigned,
        // 0xE4 gives 14 and 4, so "%E4".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0xF];
    }
    return out;
}

std::string searchPath(std::string_view query, std::size_t page) {
    std::string path(searchStart);
    path += percentEncoded(query);
    path += searchPageWord;
    path += std::to_string(page);
    path += pageEnd;
    return path;
}

std::optional<SearchPage> readSearchPath(std::string_view path) {
    if (!path.starts_with(searchStart) || !path.ends_with(pageEnd)) return std::nullopt;
    // The last one: a query may hold the word itself.
    const auto at = path.rfind(searchPageWord);
    if (at == std::string_view::npos || at < searchStart.size()) return std::nullopt;
    // For "/SearchabType1Page12.htm", 24 bytes long, `at` is 9: the digits start at 18 and are 24
    // - 4 - 9 - 9 = 2 long.
    const auto digits = path.substr(at + searchPageWord.size(),
                                    path.size() - pageEnd.size() - at - searchPageWord.size());
    std::size_t page = 0;
    // from_chars alone would take "12x" as 12, so the digits are checked first. It still reports a
    // number too big for size_t, which is refused, not wrapped.
    if (!isDigits(digits) ||
        std::from_chars(digits.data(), digits.data() + digits.size(), page).ec != std::errc())
        return std::nullopt;
    return SearchPage{path.substr(searchStart.size(), at - searchStart.size()), page};
}

std::string downloadPath(std::string_view docID) {
    std::string path(downloadPage);
    path += '?';
    path += downloadKey;
    path += '=';
    path += docID;
    return path;
}

std::string documentPath(std::string_view docID) {
    std::string path(documentStart);
    path += docID;
    path += pageEnd;
    return path;
}

std::optional<std::string_view> readDocumentPath(std::string_view path) {
    // The length check keeps the subtraction below from wrapping.
    if (path.size() < documentStart.size() + pageEnd.size() || !path.starts_with(documentStart) ||
        !path.ends_with(pageEnd))
        return std::nullopt;
    const auto digits =
        path.substr(documentStart.size(), path.size() - documentStart.size() - pageEnd.size());
    if (!isDigits(digits)) return std::nullopt;
    return digits;
}

}  // namespace osmerin::addresses
