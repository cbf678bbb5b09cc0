// The codes of standards (GB/T, JGJ, ISO/IEC, DB32/T, T/CECS, ...), read
// from the project's table of them, and where a text writes one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace osmerin::docsite {

// How a code's numbers are written after it.
enum class NumberStyle {
    chinese,              // year after "-": GB 50016-2014
    chineseParts,         // may start with a letter, "-NN" and "/N" parts: JTG B05-01-2013
    chineseLetter,        // may start with a letter, T and Z too: TSG Z0004-2007
    chineseSeries,        // a series before the number: DG/TJ 08-2000-2013
    international,        // parts after "-", year after ":": ISO 14229-1:2013
    internationalLetter,  // and may start with a letter: ASTM A36
};

struct CodeEntry;

// A code written at some place in a text.
struct CodeAt {
    const CodeEntry* entry;
    std::size_t end;       // where the code ends in the text
    std::size_t variable;  // where its digits (DB32) or letters (T/CECS) stand
    std::size_t variableLength;

    NumberStyle style() const;
    // In its official spelling: "GB/T", "DB32/T", "T/JSATL".
    std::string spelling(std::string_view text) const;
    // The codes of its kin, which people drop or add /T or /Z for: GB/T and
    // GB/Z for GB, GB and GB/Z for GB/T; none for codes without those forms.
    std::vector<std::string> kin(std::string_view text) const;
};

// Every code that `text` writes at `at`, however it writes the slash or the
// blank inside it (/, ／, ∕, _, -, ., :, +, a blank or nothing) and in capitals
// or, for most codes, in small letters; the longest first, and a code as
// the table has it before one made from it (GBZ before GB/Z).
std::vector<CodeAt> codesAt(std::string_view text, std::size_t at);

}  // namespace osmerin::docsite
