#include "docsite/text/encodings.h"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace osmerin {
namespace {

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// GB2312's two bytes for each character of the Basic Multilingual Plane
// that it has, 0 for those it lacks: asked of ICU's converter once, one
// character at a time, so that a page is one table lookup a character
// rather than a converter call a stretch of text (a long result page
// holds thousands of stretches).
using GB2312Table = std::array<std::uint16_t, 0x10000>;

std::unique_ptr<GB2312Table> makeTable() {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open("GB2312", &status));
    if (U_FAILURE(status)) throw std::runtime_error("no GB2312 encoder");
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    auto table = std::make_unique<GB2312Table>();
    table->fill(0);
    for (UChar32 c = 0x80; c < 0x10000; ++c) {
        if (U_IS_SURROGATE(c)) continue;
        const UChar unit = static_cast<UChar>(c);
        char bytes[4];
        status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(converter.get());
        const int32_t length =
            ucnv_fromUChars(converter.get(), bytes, sizeof bytes, &unit, 1, &status);
        if (U_SUCCESS(status) && length == 2)
            (*table)[c] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                                     static_cast<unsigned char>(bytes[1]));
    }
    return table;
}

const GB2312Table& gb2312Table() {
    static const std::unique_ptr<GB2312Table> table = makeTable();
    return *table;
}

}  // namespace

std::string encodeGB2312(std::string_view text) {
    const GB2312Table& table = gb2312Table();
    // Written in place: a character takes no more bytes in GB2312 than in
    // UTF-8, but for a reference, which makes room for itself.
    std::string out(text.size(), '\0');
    std::size_t written = 0;
    const auto put = [&](const char* bytes, std::size_t size) {
        std::memcpy(out.data() + written, bytes, size);
        written += size;
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        // Markup, mostly: eight bytes at a time, copied whole.
        const int32_t plain = i;
        for (std::uint64_t eight; i + 8 <= length; i += 8) {
            std::memcpy(&eight, bytes + i, 8);
            if ((eight & 0x8080808080808080ULL) != 0) break;
        }
        while (i < length && bytes[i] < 0x80) ++i;
        put(text.data() + plain, static_cast<std::size_t>(i - plain));
        if (i == length) break;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            put("?", 1);
        } else if (c < 0x10000 && table[c] != 0) {
            const char pair[2] = {static_cast<char>(table[c] >> 8),
                                  static_cast<char>(table[c] & 0xFF)};
            put(pair, 2);
        } else {
            // As a reference, which every browser reads in HTML.
            char reference[16];
            const int size =
                std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
            out.resize(out.size() + sizeof reference);
            put(reference, static_cast<std::size_t>(size));
        }
    }
    out.resize(written);
    return out;
}

}  // namespace osmerin
