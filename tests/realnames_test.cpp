// Real file names of standard documents, labelled by hand (tests/data and
// its README): each must be read as its label says and be found by its
// number, with and without the year.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "docsite/library/library.h"
#include "docsite/names/standard_number.h"
#include "tests/support/library_settings.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {

// One row of a label file: the file name, the number it should be read as, and whether that number
// opens the name, which only picks the tally the row counts in.
struct Labelled {
    std::string name;
    std::string number;  // "-" for a name that holds none
    bool numberFirst;
};

// Splits each line at tabs into name, number and mark. A file that can't be opened records a
// failure but doesn't stop the test: the loop reads nothing and an empty list comes back.
std::vector<Labelled> readLabelled(const std::string& file) {
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<Labelled> names;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Labelled l;
        std::string mark;
        std::getline(fields, l.name, '\t');
        std::getline(fields, l.number, '\t');
        std::getline(fields, mark, '\t');
        // Only the exact mark "not-first" clears the flag, so a row without a third field counts
        // as number first.
        l.numberFirst = mark != "not-first";
        names.push_back(std::move(l));
    }
    return names;
}

// "GB 50016-2014" without its year: "GB 50016"; "ISO 9001:2015": "ISO 9001".
std::string withoutYear(const std::string& number) {
    // A colon settles it: everything from the last one on is cut, whatever follows it.
    const auto colon = number.rfind(':');
    if (colon != std::string::npos) return number.substr(0, colon);
    const auto dash = number.rfind('-');
    // Without a dash this subtraction wraps around, so the value means something only together
    // with the npos check below. For "GB 50016-2014" it is 13 - 8 - 1 = 4, a year's length.
    const auto digits = number.size() - dash - 1;
    // The dash must come after the first space, so one inside the leading letters is never taken
    // for the year's. With no space at all, find gives npos, the comparison fails and the number
    // stays whole.
    if (dash != std::string::npos && (digits == 4 || digits == 2) && dash > number.find(' '))
        return number.substr(0, dash);
    return number;
}

// Names the reader still gets wrong, each with why. None at present.
const std::map<std::string, std::string> stillMisread = {};

TEST(RealNames, AreReadAsLabelledAndFoundByTheirNumber) {
    struct Tally {
        int names = 0, right = 0;
    } first, elsewhere, without;
    for (const char* file : {"realnames-sample.tsv", "realnames-extra.tsv"}) {
        for (const Labelled& l : readLabelled(std::string(OSMERIN_TEST_DATA) + "/" + file)) {
            const auto named = readStandardName(l.name);
            const std::string read = named ? named->number : "-";
            bool right = read == l.number;
            // A name labelled "-" has no number to look up, so reading it as none is enough.
            if (right && l.number != "-")
                right = findNumber(read, l.number).has_value() &&
                        findNumber(read, withoutYear(l.number)).has_value();
            // The group follows the label, not what was read, so a misread name still counts
            // against the group it belongs to.
            Tally& tally = l.number == "-" ? without : l.numberFirst ? first : elsewhere;
            ++tally.names;
            tally.right += right ? 1 : 0;
            // The list of known misreadings is held both ways: a name on it that comes out right
            // fails too, so stale entries can't linger.
            if (right)
                EXPECT_FALSE(stillMisread.contains(l.name)) << l.name << ": now read right";
            else
                EXPECT_TRUE(stillMisread.contains(l.name))
                    << l.name << ": read as " << read << ", labelled " << l.number;
        }
    }
    // Every name is held to its label above; the tally only tells.
    std::cout << "numbers first: " << first.right << "/" << first.names
              << "; numbers elsewhere: " << elsewhere.right << "/" << elsewhere.names
              << "; names without a number read as none: " << without.right << "/" << without.names
              << "\n";
}

// The first `count` characters of the title's first run of Han characters
// that long; empty where it has none.
std::string hanWord(const std::string& title, int count) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(title);
    // runStart is an index in UTF-16 units while run counts whole characters; moveIndex32 steps
    // over a surrogate pair as one.
    int runStart = 0, run = 0;
    for (int at = 0; at < text.length(); at = text.moveIndex32(at, 1)) {
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(text.char32At(at), &status) != USCRIPT_HAN) {
            // Any other character, even a space, breaks the run. For "钢 结构设计" and a count of 4,
            // the count restarts after the space and the result is "结构设计".
            run = 0;
            continue;
        }
        if (run++ == 0) runStart = at;
        if (run == count) {
            std::string word;
            text.tempSubStringBetween(runStart, text.moveIndex32(at, 1)).toUTF8String(word);
            return word;
        }
    }
    return "";
}

// Builds a library over a folder of empty files bearing the sample names, then searches it for
// words cut from the titles that readDocumentName gives, so only names matter here, not contents.
TEST(RealNames, EveryDocumentIsFoundByATwoAndAFourCharacterWordOfItsTitle) {
    const testing::TempFolder scratch("osmerin-realnames");
    std::vector<NamedStandard> documents;
    for (const Labelled& l :
         readLabelled(std::string(OSMERIN_TEST_DATA) + "/realnames-sample.tsv")) {
        std::ofstream(scratch.path() / l.name).close();
        // Names that give no document are left out here, and the size check below expects the
        // index to leave out as many. A name listed twice would make one file but two entries.
        if (auto named = readDocumentName(l.name)) documents.push_back(std::move(*named));
    }
    const Library library(scratch.path(), testing::lookedAtEvery(std::chrono::seconds(600)));
    ASSERT_EQ(library.index()->size(), documents.size());
    std::string why;
    ASSERT_TRUE(library.index()->searchable(std::chrono::seconds(10), why)) << why;
    int withWords = 0, found = 0;
    for (const NamedStandard& document : documents) {
        const std::string two = hanWord(document.title, 2), four = hanWord(document.title, 4);
        // Checking the longer word is enough, since a run of four also holds a run of two.
        if (four.empty()) continue;  // a title of fewer Chinese characters, or none
        ++withWords;
        bool both = true;
        for (const std::string& word : {two, four}) {
            const auto listed = library.index()->search(readQuery(word), 0, 1000).shown;
            // Other documents may share the word, so title and number together must match; any
            // place in the list will do.
            const bool listedIt = std::any_of(listed.begin(), listed.end(), [&](const auto& d) {
                return d.title == document.title && d.number == document.number;
            });
            EXPECT_TRUE(listedIt) << document.title << ": not found by " << word;
            both = both && listedIt;
        }
        found += both ? 1 : 0;
    }
    std::cout << "documents: " << documents.size()
              << "; with four Chinese characters in a row: " << withWords
              << ", found by two and by four of them: " << found << "\n";
    // Keeps the test from passing on nothing: if hanWord found no words, the loop would skip every
    // document. An empty sample fails as well, as 0 is not greater than 0.
    EXPECT_GT(withWords, static_cast<int>(documents.size()) / 2);
}

}  // namespace
}  // namespace osmerin::docsite
