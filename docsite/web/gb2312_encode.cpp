#include "docsite/web/gb2312_encode.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace osmerin::docsite {
namespace {

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// GB2312, where a character it lacks becomes an XML character reference
// (&#x20AC;), which every browser reads in HTML. One a thread, opened on
// first use: the server's threads encode a page each request.
UConverter* gb2312Encoder() {
    thread_local std::unique_ptr<UConverter, ConverterClose> converter;
    if (!converter) {
        UErrorCode status = U_ZERO_ERROR;
        converter.reset(ucnv_open("GB2312", &status));
        if (U_SUCCESS(status))
            ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_HEX,
                                  nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            converter.reset();
            throw std::runtime_error("no GB2312 encoder");
        }
    }
    ucnv_reset(converter.get());
    return converter.get();
}

// Appends a run of UTF-8 to `out` in GB2312; a byte that is no character
// as '?'. `units` is a buffer kept from run to run.
void appendEncoded(std::string_view utf8, UConverter* converter, std::vector<UChar>& units,
                   std::string& out) {
    const auto bytes = static_cast<int32_t>(utf8.size());
    units.resize(utf8.size());  // never more units than bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), bytes, &length, utf8.data(), bytes, '?', nullptr, &status);
    // Two bytes a unit hold the run unless it needs character references;
    // then it is written again at the size the first try found.
    const std::size_t before = out.size();
    out.resize(before + static_cast<std::size_t>(length) * 2);
    auto capacity = static_cast<int32_t>(out.size() - before);
    int32_t written =
        ucnv_fromUChars(converter, out.data() + before, capacity, units.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
        status = U_ZERO_ERROR;
        out.resize(before + static_cast<std::size_t>(written) + 1);
        capacity = static_cast<int32_t>(out.size() - before);
        written = ucnv_fromUChars(converter, out.data() + before, capacity, units.data(), length,
                                  &status);
    }
    if (U_FAILURE(status)) throw std::runtime_error("cannot encode a page as GB2312");
    out.resize(before + static_cast<std::size_t>(written));
}

}  // namespace

std::string encodeGB2312(std::string_view text) {
    // ASCII is the same in both: only the runs of other characters go
    // through the converter, and a page is mostly markup. A run takes in
    // the short ASCII gaps within it (the blanks of a title), so that the
    // converter is called per stretch of text rather than per word.
    const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    constexpr std::size_t shortGap = 16;
    std::string out;
    out.reserve(text.size());
    UConverter* converter = nullptr;
    std::vector<UChar> units;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        // Eight bytes at a time through the markup.
        for (std::uint64_t eight; end + 8 <= text.size(); end += 8) {
            std::memcpy(&eight, text.data() + end, 8);
            if ((eight & 0x8080808080808080ULL) != 0) break;
        }
        while (end < text.size() && isAscii(text[end])) ++end;
        out.append(text, at, end - at);
        at = end;
        for (;;) {
            while (end < text.size() && !isAscii(text[end])) ++end;
            std::size_t gap = end;
            while (gap < text.size() && gap - end < shortGap && isAscii(text[gap])) ++gap;
            if (gap == end || gap == text.size() || isAscii(text[gap])) break;
            end = gap;
        }
        if (end == at) continue;
        if (converter == nullptr) converter = gb2312Encoder();
        appendEncoded(text.substr(at, end - at), converter, units, out);
        at = end;
    }
    return out;
}

}  // namespace osmerin::docsite
