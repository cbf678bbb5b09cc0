/*
 * Decides from a Range header and a file size whether to send the whole file, one part or a 416.
 * answerRange goes through the comma-separated set once, counting the ranges that are well formed
 * and those that touch the file. Malformed input returns the default answer at once, which means
 * the whole file.
 */
#include "docsite/http/byte_ranges.h"

#include <charconv>
#include <optional>

#include "docsite/http/http_field.h"

namespace osmerin::docsite {
namespace {

// Decimal digits only, no sign, no overflow.
std::optional<std::uint64_t> number(std::string_view digits) {
    std::uint64_t value = 0;
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is no digit, so the end check is what refuses
    // "12x".
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool startsWithBytesUnit(std::string_view header) {
    constexpr std::string_view unit = "bytes=";
    if (header.size() < unit.size()) return false;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const char c = header[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        if (lower != unit[i]) return false;
    }
    return true;
}

}  // namespace

RangeAnswer answerRange(std::string_view header, std::uint64_t size) {
    header = withoutBlanks(header);
    if (!startsWithBytesUnit(header)) return {};
    std::string_view set = header.substr(6);
    int specs = 0;
    int satisfiable = 0;
    // Stays so unless a range below touches the file.
    RangeAnswer answer{RangeAnswer::unsatisfiable};
    while (true) {
        const auto comma = set.find(',');
        const std::string_view spec = withoutBlanks(set.substr(0, comma));
        if (!spec.empty()) {  // empty elements are allowed in a list
            if (++specs > maximumRanges) return {};
            const auto dash = spec.find('-');
            if (dash == std::string_view::npos) return {};
            const auto first = number(spec.substr(0, dash));
            const auto last = number(spec.substr(dash + 1));
            if (first) {
                if (last && *last < *first) return {};
                // An open end must be truly empty: "5-" passes, while "5-x" or an end too large
                // for 64 bits voids the header.
                if (!last && dash + 1 != spec.size()) return {};
                if (*first < size) {
                    ++satisfiable;
                    // Of 1000 bytes, "900-5000" gives 900 to 999. For an empty file the test above
                    // fails, so size - 1 cannot wrap.
                    answer = {RangeAnswer::part, *first, last && *last < size ? *last : size - 1};
                }
            } else {  // a suffix: the last N bytes
                if (dash != 0 || !last) return {};
                // "-0" is well formed but selects nothing, so it counts in specs alone. Of 1000
                // bytes, "-200" gives 800 to 999 and "-5000" gives 0 to 999.
                if (*last > 0 && size > 0) {
                    ++satisfiable;
                    answer = {RangeAnswer::part, size - (*last < size ? *last : size), size - 1};
                }
            }
        }
        if (comma == std::string_view::npos) break;
        set.remove_prefix(comma + 1);
    }
    if (specs == 0) return {};
    if (satisfiable > 1) return {};
    return answer;
}

}  // namespace osmerin::docsite
