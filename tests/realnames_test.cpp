// Real file names of standard documents, labelled by hand (tests/data and
// its README): each must be read as its label says and be found by its
// number, with and without the year.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "docsite/names/standard_number.h"

namespace osmerin::docsite {
namespace {

struct Labelled {
    std::string name;
    std::string number;  // "-" for a name that holds none
    bool numberFirst;
};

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
        l.numberFirst = mark != "not-first";
        names.push_back(std::move(l));
    }
    return names;
}

// "GB 50016-2014" without its year: "GB 50016"; "ISO 9001:2015": "ISO 9001".
std::string withoutYear(const std::string& number) {
    const auto colon = number.rfind(':');
    if (colon != std::string::npos) return number.substr(0, colon);
    const auto dash = number.rfind('-');
    const auto digits = number.size() - dash - 1;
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
            if (right && l.number != "-")
                right = findNumber(read, l.number).has_value() &&
                        findNumber(read, withoutYear(l.number)).has_value();
            Tally& tally = l.number == "-" ? without : l.numberFirst ? first : elsewhere;
            ++tally.names;
            tally.right += right ? 1 : 0;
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

}  // namespace
}  // namespace osmerin::docsite
