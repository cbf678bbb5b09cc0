#include "docsite/names/word_tokens.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "docsite/names/reading_form.h"

namespace osmerin::docsite {
namespace {

// One folded character and where its original stood.
struct Folded {
    UChar32 c;
    std::size_t from;
    std::size_t to;
};

enum class Kind { han, word, gap };

Kind kindOf(UChar32 c) {
    if (isHan(c) && u_isalpha(c)) return Kind::han;
    if (u_isalnum(c)) return Kind::word;
    return Kind::gap;
}

// Each character in its NFKC case-folded form (ＡＢＣ as abc, ① as 1),
// handed to `each` as it is read.
template <typename Each>
void forEachFolded(std::string_view text, Each&& each) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const auto from = static_cast<std::size_t>(i);
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const auto to = static_cast<std::size_t>(i);
        if (c < 0) {
            if (!each(Folded{' ', from, to})) return;  // no UTF-8: no word
            continue;
        }
        // Most characters (Han ones, lower-case letters) stay as they are:
        // only the others are asked of the normalizer.
        if (fold == nullptr || fold->isInert(c)) {
            if (!each(Folded{c, from, to})) return;
            continue;
        }
        UErrorCode folding = U_ZERO_ERROR;
        const icu::UnicodeString form = fold->normalize(icu::UnicodeString(c), folding);
        if (U_FAILURE(folding)) {
            if (!each(Folded{c, from, to})) return;
            continue;
        }
        for (int32_t k = 0; k < form.length(); k = form.moveIndex32(k, 1))
            if (!each(Folded{form.char32At(k), from, to})) return;
    }
}

// One a thread: a transliterator is not to be shared while it works.
const icu::Transliterator* simplifier() {
    thread_local const std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return transform.get();
}

// A run of Han characters as simplified ones, where each stays one
// character (as nearly all do); else as they were.
void simplify(std::vector<Folded>& run) {
    const icu::Transliterator* transform = simplifier();
    if (transform == nullptr) return;
    // A run of characters that each stay as they are, as nearly all do, is
    // not given to the transliterator, which is slow: each character of the
    // Basic Multilingual Plane is asked once a thread.
    thread_local std::array<std::uint8_t, 0x10000> stays{};  // 0 not asked, 1 stays, 2 not
    const auto staysAsItIs = [&](const Folded& f) {
        if (f.c >= 0x10000) return false;
        auto& known = stays[static_cast<std::size_t>(f.c)];
        if (known == 0) {
            icu::UnicodeString alone(f.c);
            transform->transliterate(alone);
            known = alone == icu::UnicodeString(f.c) ? 1 : 2;
        }
        return known == 1;
    };
    if (std::all_of(run.begin(), run.end(), staysAsItIs)) return;
    icu::UnicodeString text;
    for (const Folded& f : run) text.append(f.c);
    transform->transliterate(text);
    if (text.countChar32() != static_cast<int32_t>(run.size())) return;
    std::size_t i = 0;
    for (int32_t k = 0; k < text.length(); k = text.moveIndex32(k, 1))
        run[i++].c = text.char32At(k);
}

void appendUtf8(std::string& out, UChar32 c) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    out.append(bytes, static_cast<std::size_t>(length));
}

WordToken hanToken(const std::vector<Folded>& run, std::size_t from, std::size_t count,
                   bool colocated) {
    WordToken token{{}, run[from].from, run[from + count - 1].to, true, colocated};
    for (std::size_t i = from; i < from + count; ++i) appendUtf8(token.text, run[i].c);
    return token;
}

// A document's run gives each pair with the three characters from the same
// place beside it; a query of three or more characters asks for the threes,
// each far rarer than the pairs in it (结构, 规范 are in half of all titles).
// False once `each` said to stop.
bool emitHan(std::vector<Folded>& run, WordPurpose purpose, const TokenSink& each) {
    simplify(run);
    const std::size_t n = run.size();
    if (purpose != WordPurpose::document && n > 1) {
        const std::size_t width = n > 2 && purpose == WordPurpose::query ? 3 : 2;
        for (std::size_t i = 0; i + width <= n; ++i)
            if (!each(hanToken(run, i, width, false))) return false;
        return true;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!each(hanToken(run, i, 2, false))) return false;
        if (i + 2 < n && !each(hanToken(run, i, 3, true))) return false;
    }
    return each(hanToken(run, n - 1, 1, n > 1));
}

}  // namespace

void forEachWordToken(std::string_view text, WordPurpose purpose, const TokenSink& each) {
    // Only the run of Han characters being read is held, and the word.
    std::vector<Folded> han;
    WordToken word{{}, 0, 0, false};
    bool going = true;
    const auto endWord = [&] {
        if (!word.text.empty()) going = each(word);
        word = WordToken{{}, 0, 0, false};
    };
    const auto endHan = [&] {
        if (!han.empty() && going) going = emitHan(han, purpose, each);
        han.clear();
    };
    forEachFolded(text, [&](const Folded& f) {
        switch (kindOf(f.c)) {
            case Kind::han:
                endWord();
                han.push_back(f);
                break;
            case Kind::word:
                endHan();
                if (word.text.empty()) word.from = f.from;
                appendUtf8(word.text, f.c);
                word.to = f.to;
                break;
            case Kind::gap:
                endWord();
                endHan();
                break;
        }
        return going;
    });
    if (going) endWord();
    if (going) endHan();
}

std::vector<WordToken> wordTokens(std::string_view text, WordPurpose purpose) {
    std::vector<WordToken> tokens;
    forEachWordToken(text, purpose, [&](const WordToken& token) {
        tokens.push_back(token);
        return true;
    });
    return tokens;
}

}  // namespace osmerin::docsite
