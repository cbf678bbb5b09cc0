#include <cstdint>
#include <string_view>

#include "docsite/text/encodings.h"
#include "fuzz/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = decodeGB2312(bytes);
    fuzz::require(isUtf8Text(text), "decoded text is UTF-8");
    // Every input byte gives at least one byte, and at most three.
    fuzz::require(text.size() >= size && text.size() <= size * 3, "decoded size stays in bounds");
    return 0;
}
