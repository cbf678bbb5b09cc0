/*
 * Splits the input into texts and checks that their list form is bracketed, valid UTF-8 and free
 * of raw control characters.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/text/encodings.h"
#include "fuzz/checks.h"
#include "site/result_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace osmerin;
    // A NUL byte separates the texts.
    std::vector<std::string> texts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // "a\0b" gives two texts, "\0a" an empty one and "a"; a trailing NUL adds none, and empty
    // input tests the empty list.
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        texts.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    const std::string form = listForm(texts);
    fuzz::require(form.front() == '[' && form.back() == ']', "brackets around the list");
    fuzz::require(isUtf8Text(form), "the list form is UTF-8");
    for (const char c : form)
        fuzz::require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                      "no control character is written as itself");
    return 0;
}
