/*
 * Checks GB2312 decoding and the blanking of control characters against exact bytes. Decoding must
 * go on after a bad byte without losing what follows, also when the replacements make the output
 * longer than the input. Blanking is tried both as a copy and in place.
 */
#include <gtest/gtest.h>

#include "docsite/text/encodings.h"
#include "docsite/text/scripts.h"

namespace osmerin {
namespace {

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::string text;
};

TEST(DecodeGB2312, ReplacesEachBadByteAndResumesAtTheNext) {
    const std::string bad = "\xEF\xBF\xBD";
    // Only the bad byte itself is replaced, then pairing starts afresh. For AA A1 B0 A1, AA is
    // replaced, A1 B0 reads as “ and the last A1 is left alone and replaced.
    const DecodeCase cases[] = {
        {"empty", "", ""},
        {"ascii and Chinese", "GB/T 1.1 \xB1\xEA\xD7\xBC\xBB\xAF-2020", "GB/T 1.1 标准化-2020"},
        {"control bytes are themselves", std::string("a\0b\x7F", 4), std::string("a\0b\x7F", 4)},
        {"lead byte before ascii", "\xB0\x41", bad + "A"},
        {"unassigned row; its trail byte leads the next pair", "\xAA\xA1\xB0\xA1", bad + "“" + bad},
        {"bad trail byte, then a lone 0xA0", "\xA1\xA0x", bad + bad + "x"},
        {"lone lead byte at the end", "a\xB0\xA1\xB0", "a啊" + bad},
        {"bytes that never lead", "\x80\xA0\xF8\xFF", bad + bad + bad + bad},
        {"unassigned cell, then a byte past the last row", "\xD7\xFA\xB0\xA1", bad + bad + "啊"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeGB2312(c.bytes), c.text) << c.what;
}

TEST(DecodeGB2312, LongRunsSurviveOutputGrowth) {
    // Mostly replaced bytes: the output is three times the input.
    std::string bytes(100'000, '\x80');
    bytes += "\xD6\xD0";
    const std::string text = decodeGB2312(bytes);
    // Each 0x80 becomes the three bytes EF BF BD, so 100,000 of them give 300,000, and 中 adds
    // three.
    ASSERT_EQ(text.size(), 300'000u + 3);
    EXPECT_EQ(text.substr(text.size() - 3), "中");
}

TEST(BlankControls, EachControlIsOneBlankAndTheRestStaysAsItIs) {
    const struct {
        std::string text;
        std::string blanked;
    } cases[] = {
        {"GB/T 1.1\t标准化\r\n导则", "GB/T 1.1 标准化  导则"},
        // A two-byte control (NEL) before the rest: what follows moves up.
        {"防\xC2\x85火规范\x7F", "防 火规范 "},
        {"\xC2\x80\xC2\x9F", "  "},
        // Bytes that are no UTF-8 stay as they are.
        {"a\xFF\x01\xE9\x98", "a\xFF \xE9\x98"},
        {"", ""},
    };
    // blankControls changes its argument, so it works on a copy.
    for (const auto& c : cases) {
        EXPECT_EQ(withBlankControls(c.text), c.blanked);
        std::string inPlace = c.text;
        blankControls(inPlace);
        EXPECT_EQ(inPlace, c.blanked);
    }
}

}  // namespace
}  // namespace osmerin
