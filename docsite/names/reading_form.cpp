/*
 * Folds text one code point at a time through a fixed order of tests: printable ASCII and broken
 * bytes pass first, then blanks, dashes and slashes are mapped, and NFKC gets only what is left.
 * readingForm does this for a whole text and can record origins, which lead from a place in the
 * folded text back to the original; readsAs does it for a single code point. firstCharacter and
 * lastCharacter decode one character at either end, with the size needed to cut it off.
 */
#include "docsite/names/reading_form.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace osmerin::docsite {
namespace {

// The characters that stand for a slash and have no compatibility form of
// it: the division, fraction and big solidus.
bool isSlashLike(UChar32 c) {
    return c == 0x2215 || c == 0x2044 || c == 0x29F8;
}

// What a blank, control, dash or slash-like reads as; 0 for any other.
char markReading(UChar32 c) {
    if (u_iscntrl(c) || u_isUWhiteSpace(c)) return ' ';
    if (u_hasBinaryProperty(c, UCHAR_DASH)) return '-';
    if (isSlashLike(c)) return '/';
    return 0;
}

const icu::Normalizer2* nfkc() {
    // ICU owns the instance, so it is not deleted here. On null, callers still fold marks but skip
    // NFKC.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFKCInstance(status);
    return U_SUCCESS(status) ? instance : nullptr;
}

}  // namespace

ReadingForm readingForm(std::string_view text, bool withOrigins) {
    const icu::Normalizer2* normalizer = nfkc();
    ReadingForm form;
    form.text.reserve(text.size());
    if (withOrigins) form.origins.reserve(text.size() + 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    icu::UnicodeString decomposition;
    std::string normalized;
    for (int32_t i = 0; i < length;) {
        const auto start = static_cast<std::size_t>(i);
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Each byte of a piece gets the start of its source character: "Ａ1", with a three-byte Ａ,
        // gives "A1" and origins 0, 3 and, for the end, 4.
        const auto put = [&](std::string_view piece) {
            form.text += piece;
            if (withOrigins) form.origins.insert(form.origins.end(), piece.size(), start);
        };
        const std::string_view itself = text.substr(start, static_cast<std::size_t>(i) - start);
        if ((c >= 0x20 && c < 0x7F) || c < 0) {
            put(itself);  // plain ASCII, or no UTF-8: left as it is
        } else if (const char mark = markReading(c)) {
            put(std::string_view(&mark, 1));
        } else if (normalizer != nullptr && normalizer->getDecomposition(c, decomposition)) {
            // The decomposition only shows that there is something to normalize: é decomposes to e
            // and an accent, and normalizing composes them again.
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString composed =
                normalizer->normalize(icu::UnicodeString(c), status);
            normalized.clear();
            if (U_SUCCESS(status)) composed.toUTF8String(normalized);
            put(U_SUCCESS(status) ? std::string_view(normalized) : itself);
        } else {
            put(itself);
        }
    }
    if (withOrigins) form.origins.push_back(text.size());
    return form;
}

UChar32 readsAs(UChar32 c) {
    if (c < 0) return c;
    if (c < 0x80) return c < 0x20 || c == 0x7F ? ' ' : c;
    if (const char mark = markReading(c)) return mark;
    const icu::Normalizer2* normalizer = nfkc();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString form;
    if (normalizer != nullptr) form = normalizer->normalize(icu::UnicodeString(c), status);
    // Without a normalizer the form stays empty, so its count of 0 returns c as well.
    if (U_FAILURE(status) || form.countChar32() != 1) return c;
    return form.char32At(0);
}

// The text must not be empty: U8_NEXT reads a byte before it compares with the length.
Character firstCharacter(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, static_cast<int32_t>(text.size()), c);
    return {c, static_cast<std::size_t>(i)};
}

// Needs a non-empty text too, as U8_PREV steps back before it reads.
Character lastCharacter(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto i = static_cast<int32_t>(text.size());
    UChar32 c;
    U8_PREV(bytes, 0, i, c);
    return {c, text.size() - static_cast<std::size_t>(i)};
}

}  // namespace osmerin::docsite
