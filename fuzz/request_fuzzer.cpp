// A download's Range and date headers come from any client: any bytes give
// a range inside the file or none, and a date that reads back the same.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "docsite/http/byte_ranges.h"
#include "docsite/http/http_date.h"
#include "fuzz/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin;
    // The first bytes pick the file's size, small ones often.
    std::uint64_t fileSize = 0;
    if (size >= 1) fileSize = data[0] % 4 == 0 ? data[0] / 4 : 1000;
    if (size >= 9 && data[0] % 4 == 1) std::memcpy(&fileSize, data + 1, 8);
    const std::string_view header(reinterpret_cast<const char*>(data), size);

    const auto range = docsite::answerRange(header, fileSize);
    if (range.kind == docsite::RangeAnswer::part)
        fuzz::require(range.first <= range.last && range.last < fileSize,
                      "a part lies inside the file");
    if (fileSize == 0)
        fuzz::require(range.kind != docsite::RangeAnswer::part, "an empty file has no part");

    if (const auto time = docsite::parseHttpDate(header))
        fuzz::require(docsite::parseHttpDate(docsite::httpDate(*time)) == time,
                      "a date read is written and read back the same");
    return 0;
}
