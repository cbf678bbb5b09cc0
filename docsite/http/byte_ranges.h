// The Range header of a download (RFC 9110, 14.2), read against the size
// of the file it asks for.
#pragma once

#include <cstdint>
#include <string_view>

namespace osmerin::docsite {

struct RangeAnswer {
    enum Kind {
        whole,          // the header is ignored: the whole file, 200
        part,           // one range, 206
        unsatisfiable,  // no range lies in the file, 416
    } kind = whole;
    std::uint64_t first = 0;  // for a part, the first and last byte, inclusive
    std::uint64_t last = 0;
};

// A header that is no "bytes=" set, or is malformed, is ignored, as are
// sets of more than `maximumRanges`. Of a valid set, the ranges that lie in
// the file count: one gives that part (clamped to the end of the file),
// several the whole file, none an unsatisfiable answer.
RangeAnswer answerRange(std::string_view header, std::uint64_t size);

constexpr int maximumRanges = 100;

}  // namespace osmerin::docsite
