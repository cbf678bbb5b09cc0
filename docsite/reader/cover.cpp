#include "docsite/reader/cover.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "docsite/editions/status_list.h"
#include "docsite/names/ascii.h"
#include "docsite/names/reading_form.h"
#include "docsite/names/standard_number.h"
#include "docsite/text/scripts.h"

namespace osmerin::docsite {
namespace {

// What a line says about the number on it: not the document's own.
constexpr std::array otherNumbers{"代替", "替代", "备案号", "被代替", "作废"};

// What every cover says beside the title.
constexpr std::array coverWords{"中华人民共和国", "发布",   "实施",   "总局", "管理委员会",
                                "征求意见稿",     "报批稿", "送审稿", "前言", "目次"};

// The same as OCR misreads them: a character of each is enough.
constexpr std::array otherNumbersRead{"代", "替", "备案"};
constexpr std::array coverWordsRead{"共和", "人民", "家标准", "业标准",
                                    "发布", "实施", "总局",   "委员会"};

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

template <std::size_t N>
bool holdsAny(std::string_view text, const std::array<const char*, N>& parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](const char* part) { return holds(text, part); });
}

// ASCII letters in lower case, for a text compared with words.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Han characters, and characters that are neither Han nor blank.
struct Counts {
    std::size_t han = 0;
    std::size_t other = 0;
};

Counts countsOf(std::string_view text) {
    Counts counts;
    for (std::size_t at = 0; at < text.size();) {
        UChar32 c;
        U8_NEXT(text.data(), at, text.size(), c);
        if (c < 0) {
            ++counts.other;
        } else if (isHan(c)) {
            ++counts.han;
        } else if (!u_isUWhiteSpace(c)) {
            ++counts.other;
        }
    }
    return counts;
}

bool isOneHanCharacter(std::string_view word) {
    std::size_t at = 0;
    UChar32 c;
    U8_NEXT(word.data(), at, word.size(), c);
    return at == word.size() && c >= 0 && isHan(c);
}

// Covers space their titles out (建 筑 设 计): blanks between two lone Han
// characters go, other runs of blanks become one (质量管理体系 要求), none
// at either end; control characters and bytes that are no text are blanks.
std::string tidied(std::string_view text) {
    std::string out;
    std::string before;
    for (std::size_t at = 0; at < text.size();) {
        // The next word, up to a blank.
        std::size_t end = at;
        while (end < text.size()) {
            std::size_t after = end;
            UChar32 c;
            U8_NEXT(text.data(), after, text.size(), c);
            if (c < 0 || u_isUWhiteSpace(c) || u_iscntrl(c)) break;
            end = after;
        }
        std::string word(text.substr(at, end - at));
        // Then past the blank, or the bytes that are no text.
        at = end;
        if (at < text.size()) U8_FWD_1(text.data(), at, text.size());
        if (word.empty()) continue;
        if (!out.empty() && !(isOneHanCharacter(before) && isOneHanCharacter(word))) out += ' ';
        out += word;
        before = std::move(word);
    }
    return out;
}

// OCR drops a letter of a code as it drops any other: where the number read
// fits another family of the code better, it is that family's. JG numbers
// its products JG/T or with four digits (JG 3050-1998); a JG number of up
// to three digits with a year is JGJ's, an engineering standard's.
std::string ofTheFamilyItFits(std::string number) {
    if (!number.starts_with("JG ")) return number;
    const std::size_t digits = run(number, 3, isDigit);
    const bool yearFollows = number.size() == 3 + digits + 5 && number[3 + digits] == '-';
    if (digits >= 1 && digits <= 3 && yearFollows) return "JGJ" + number.substr(2);
    return number;
}

std::string numberOn(const std::string& line, bool read) {
    if (holdsAny(line, otherNumbers) || (read && holdsAny(line, otherNumbersRead))) return {};
    // Read as a file name is, with an extension of its own, so that no part
    // of the number (GB/T 1.1) is taken for one.
    auto named = readStandardName(line + ".pdf");
    if (!named) return {};
    // Read by OCR, a cover's own number stands alone on its line; one with
    // words beside it is likely a replaced one whose mark was misread.
    if (read && !named->title.empty()) return {};
    // A filing number (J 1234-2012) on a line that does not say so.
    if (named->number.starts_with("J ")) return {};
    return read ? ofTheFamilyItFits(std::move(named->number)) : std::move(named->number);
}

// A sentence, or a piece of one, is no title: a notice's text on its first
// page ("…次修改的原条文同时废止。").
bool isSentence(const std::string& line) {
    return holds(line, "。") || line.ends_with("，") || line.ends_with("；") ||
           line.ends_with("：");
}

// `following`: a line that carries on a title begun above it, which may end
// as a kind of standard does (…及洪水标准, …统一标准).
bool isTitleLine(const std::string& line, const std::string& number, bool read,
                 bool following = false) {
    const Counts counts = countsOf(line);
    if (counts.han < 2 || counts.han < counts.other) return false;
    if (holdsAny(line, coverWords) || holdsAny(line, otherNumbers) || isSentence(line))
        return false;
    if (read && (holdsAny(line, coverWordsRead) || holdsAny(line, otherNumbersRead))) return false;
    // "住房和城乡建设部", "国家标准": who issues it, and what kind it is.
    if (line.ends_with("部") || (!following && line.ends_with("标准") && counts.han <= 6))
        return false;
    return number.empty() || !holds(line, number);
}

// An international standard's cover: its title in English words alone.
constexpr std::array englishCoverWords{"international standard",
                                       "edition",
                                       "reference number",
                                       "copyright",
                                       "all rights reserved",
                                       "published",
                                       "draft",
                                       "norme internationale"};

// `fewest`: words of two letters or more it must hold (a line that carries
// on a title may hold one).
bool isEnglishTitleLine(const std::string& line, const std::string& number,
                        std::size_t fewest = 2) {
    std::size_t letters = 0, words = 0, other = 0;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t word = run(line, at, isLetter);
        if (word >= 2) ++words;
        letters += word;
        at += word;
        if (at < line.size() && word == 0) {
            if (line[at] != ' ') ++other;
            ++at;
        }
    }
    if (words < fewest || letters < 3 * other) return false;
    // A line in capitals alone names the kind of document (INTERNATIONAL
    // STANDARD, TECHNICAL REPORT), not what it is about.
    const bool capitalsAlone =
        std::none_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (capitalsAlone || holdsAny(lowerCase(line), englishCoverWords)) return false;
    return (number.empty() || !holds(line, number)) && !readStandardName(line + ".pdf");
}

// The lines of `lines` from `best` on that carry one title: in the same
// type (a scan's lines measured less surely), on the same page.
// `carriesOn(above, line)`: whether `line` goes on with the title above it.
std::string titleFrom(const std::vector<PageLine>& lines, std::size_t best, bool read,
                      const std::function<bool(const std::string&, const std::string&)>& carriesOn,
                      bool blanksBetween) {
    std::string title = lines[best].text;
    const double within = read ? 0.25 : 0.05;
    for (std::size_t i = best + 1; i < lines.size() && i < best + 3; ++i) {
        const double a = lines[i].size, b = lines[best].size;
        if (lines[i].page != lines[best].page || std::fabs(a - b) > within * std::max(a, b) ||
            !carriesOn(lines[i - 1].text, lines[i].text))
            break;
        const bool hanJoin = !blanksBetween && countsOf(lines[i].text).other == 0;
        if (!hanJoin) title += ' ';
        title += lines[i].text;
    }
    return title;
}

// The text of `line` from its label on, without the label, a colon and
// blanks; none where the line has no such label.
std::optional<std::string_view> afterLabel(std::string_view line, std::string_view label) {
    const std::size_t at = line.find(label);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + label.size());
    for (const std::string_view colon : {":", "："})
        if (withoutOuterWhiteSpace(rest).starts_with(colon))
            rest = withoutOuterWhiteSpace(rest).substr(colon.size());
    return withoutOuterWhiteSpace(rest);
}

// Dates as covers print them, each before what happens on it, with or
// without blanks between ("2011-07-26 发布  2012-08-01 实施", "…发布2012-…").
// OCR reads a dash as a dot now and then (2020.03-31): `read` mends it.
void readDates(std::string_view line, bool read, EditionFacts& facts) {
    for (const auto& [word, date] : {std::pair{std::string_view("发布"), &facts.issued},
                                     std::pair{std::string_view("实施"), &facts.effective}}) {
        for (std::size_t at = line.find(word); at != std::string_view::npos && !*date;
             at = line.find(word, at + word.size())) {
            // Back from the word over what a date is written with.
            std::string_view before = withoutOuterWhiteSpace(line.substr(0, at));
            std::size_t from = before.size();
            for (bool more = true; more && from > 0;) {
                more = false;
                const std::string_view head = before.substr(0, from);
                if (isDigit(head.back()) || head.back() == '-' || head.back() == '/' ||
                    (read && head.back() == '.')) {
                    --from;
                    more = true;
                }
                for (const std::string_view unit : {"年", "月", "日"})
                    if (!more && head.ends_with(unit)) {
                        from -= unit.size();
                        more = true;
                    }
            }
            std::string written(before.substr(from));
            if (read) std::replace(written.begin(), written.end(), '.', '-');
            *date = readDate(written);
        }
    }
}

// What the first page says of the edition, beside its number and title at
// `titleLine` (or none).
EditionFacts coverFacts(const std::vector<PageLine>& lines, const Cover& cover,
                        std::size_t titleLine, bool read) {
    EditionFacts facts;
    for (const PageLine& line : lines) {
        if (line.page != lines.front().page) break;
        const std::string_view text = line.text;
        readDates(text, read, facts);
        if (facts.filing.empty())
            if (const auto filing = afterLabel(text, "备案号")) facts.filing = *filing;
        // 代替 and 部分代替, never 被代替: what this edition replaces.
        const std::size_t replaces = text.find("代替");
        if (facts.replaces.empty() && replaces != std::string_view::npos &&
            !holds(text, "被代替")) {
            const std::size_t from = text.substr(0, replaces).ends_with("部分")
                                         ? replaces - std::string_view("部分").size()
                                         : replaces;
            auto named = readReplacements(text.substr(from));
            if (named)
                std::erase_if(*named,
                              [&](const Replacement& r) { return r.number == cover.number; });
            if (named) facts.replaces = std::move(*named);
        }
    }
    // Below a Chinese title, on its page: the English one.
    if (titleLine < lines.size() && countsOf(cover.title).han > 0) {
        for (std::size_t i = titleLine + 1;
             i < lines.size() && lines[i].page == lines[titleLine].page; ++i) {
            if (!isEnglishTitleLine(lines[i].text, cover.number)) continue;
            facts.englishTitle = titleFrom(
                lines, i, read,
                [&](const std::string&, const std::string& next) {
                    return isEnglishTitleLine(next, cover.number, 1);
                },
                true);
            break;
        }
    }
    return facts;
}

}  // namespace

std::string mendedOcrLine(std::string_view line) {
    constexpr std::string_view slashT = "/工";
    constexpr std::string_view dash = "一";
    // GB as OCR reads it at the start of a line, and GB/T likewise.
    constexpr std::string_view gbSlips[] = {"6B", "G8", "CB", "C8", "68"};
    constexpr std::string_view gbtSlips[] = {"GBIT", "GB1T", "GB/1", "GBT/"};
    const auto digitAt = [&](std::size_t at) { return at < line.size() && isDigit(line[at]); };
    std::string mended;
    mended.reserve(line.size());
    const auto slipAtStart = [&](std::string_view rest, const auto& slips) {
        for (const std::string_view slip : slips)
            if (mended.empty() && rest.starts_with(slip) &&
                (rest.size() == slip.size() || !isLetter(rest[slip.size()])))
                return slip.size();
        return std::size_t{0};
    };
    for (std::size_t at = 0; at < line.size();) {
        const std::string_view rest = line.substr(at);
        if (const std::size_t slip = slipAtStart(rest, gbtSlips); slip > 0) {
            mended += "GB/T";
            at += slip;
        } else if (const std::size_t slip = slipAtStart(rest, gbSlips); slip > 0) {
            mended += "GB";
            at += slip;
        } else if (rest.starts_with(slashT)) {
            mended += "/T";
            at += slashT.size();
        } else if (rest.starts_with(dash) && at > 0 && digitAt(at - 1) &&
                   digitAt(at + dash.size())) {
            mended += '-';
            at += dash.size();
        } else {
            mended += line[at++];
        }
    }
    return mended;
}

bool isTitleOfItsOwn(std::string_view infoTitle) {
    const std::string title = tidied(infoTitle);
    if (title.empty()) return false;
    const std::string lower = lowerCase(title);
    for (const char* made :
         {"microsoft word", "microsoft powerpoint", "untitled", "无标题", "document", "文档"})
        if (lower.starts_with(made)) return false;
    for (const char* file : {".doc", ".docx", ".pdf", ".wps", ".tex", ".dvi", ".txt"})
        if (lower.ends_with(file)) return false;
    const Counts counts = countsOf(title);
    return counts.han > 0 ||
           std::any_of(title.begin(), title.end(), [](unsigned char c) { return std::isalpha(c); });
}

Cover readCover(const std::vector<PageLine>& pageLines, std::string_view infoTitle, bool read) {
    Cover cover;
    cover.byOcr = read;
    std::vector<PageLine> lines;
    lines.reserve(pageLines.size());
    for (const PageLine& line : pageLines) {
        std::string text = tidied(line.text);
        if (!text.empty()) lines.push_back({std::move(text), line.size, line.page});
    }
    for (const PageLine& line : lines) {
        cover.number = numberOn(line.text, read);
        if (!cover.number.empty()) break;
    }
    // The largest type among the first page's candidates, and the lines in
    // that type right after it (a title that wraps).
    std::size_t best = lines.size();
    for (std::size_t i = 0; i < lines.size() && lines[i].page == lines.front().page; ++i)
        if (isTitleLine(lines[i].text, cover.number, read) &&
            (best == lines.size() || lines[i].size > lines[best].size + 0.01))
            best = i;
    const std::size_t chineseTitle = best;
    if (best < lines.size()) {
        cover.title = titleFrom(
            lines, best, read,
            [&](const std::string&, const std::string& line) {
                return isTitleLine(line, cover.number, read, true);
            },
            false);
    }
    // A Chinese Title a person gave comes before an English cover's.
    if (cover.title.empty() && isTitleOfItsOwn(infoTitle) && countsOf(infoTitle).han > 0)
        cover.title = tidied(infoTitle);
    // No Chinese title: an English one (an ISO standard's), whose next line
    // carries on only where the first breaks off or the next begins small
    // (not the French title below it).
    for (std::size_t i = 0;
         cover.title.empty() && i < lines.size() && lines[i].page == lines.front().page; ++i)
        if (isEnglishTitleLine(lines[i].text, cover.number) &&
            (best == lines.size() || lines[i].size > lines[best].size + 0.01))
            best = i;
    if (cover.title.empty() && best < lines.size()) {
        cover.title = titleFrom(
            lines, best, read,
            [&](const std::string& above, const std::string& line) {
                return isEnglishTitleLine(line, cover.number, 1) &&
                       ((line.front() >= 'a' && line.front() <= 'z') || above.ends_with("—") ||
                        above.ends_with("-") || above.ends_with(":") || above.ends_with(","));
            },
            true);
    }
    if (cover.title.empty() && isTitleOfItsOwn(infoTitle)) cover.title = tidied(infoTitle);
    if (!lines.empty()) cover.facts = coverFacts(lines, cover, chineseTitle, read);
    return cover;
}

}  // namespace osmerin::docsite
