// Documents to read: a folder of text PDFs made once, as standards are laid
// out (a cover, then pages of clauses), and the text such documents hold.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace osmerin::bench {

constexpr int readingFiles = 60;

// Words that the texts hold and the bench folders' titles do not.
inline constexpr const char* textWords[] = {"溶解氧",   "抗拉强度", "允许偏差",
                                            "见证取样", "隐蔽工程", "混凝土强度等级"};

// Clauses of a standard's text, about `bytes` of them, the same for the
// same `seed`: sentences of the titles' subjects and kinds and of textWords.
std::vector<std::string> clauses(int seed, std::size_t bytes);

// readingFiles PDFs, each a cover and eight pages of clauses; made on
// first use, removed when the bench ends.
const std::filesystem::path& readingFolder();

constexpr int otherProducerFiles = 40;

// otherProducerFiles PDFs unlike the tests' own: printed by Chromium (Skia)
// in the system's CJK fonts, each a cover laid out as a national standard's
// and two pages of clauses; made on first use, removed when the bench ends.
// Empty where Chromium or poppler's tools are not installed.
const std::filesystem::path& otherProducerFolder();

// The bytes of text the indexing bench put in the store each time; 0
// before it ran.
std::size_t indexedTextBytes();

}  // namespace osmerin::bench
