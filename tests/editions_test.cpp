/*
 * Checks how dates and status lists are read, and how editions are judged from what lists, covers
 * and held editions say together. readStatusList turns CSV text into rows and problems; Editions
 * takes such lists, wrapped by listOf, along with the held editions of a Shelf, and answers for
 * status, successors and notes. The Shelf and the cover facts passed to it by address are declared
 * before the Editions built on them, so they outlive it. Calls that take a day get a fixed one, so
 * the expected values do not age.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "docsite/editions/dates.h"
#include "docsite/editions/editions.h"
#include "docsite/editions/status_list.h"
#include "docsite/names/standard_number.h"

namespace osmerin::docsite {
namespace {

// A date is read when one style of separator runs through it; blanks round it, the ideographic
// space U+3000 included, are dropped. Month and day may have one digit when separated, so 2019-3-1
// is 1 March 2019. Text left over, a two-digit year or a day the calendar lacks gives nullopt
// instead of a nearby date.
TEST(ListDates, AreReadInTheFormsListsWriteAndNoOthers) {
    const struct {
        const char* written;
        std::optional<Date> read;
    } cases[] = {
        {"2019-03-13", Date{2019, 3, 13}},
        {"2019/3/13", Date{2019, 3, 13}},
        {"2019年3月13日", Date{2019, 3, 13}},
        {"20190313", Date{2019, 3, 13}},
        {" 2019-3-1\u3000", Date{2019, 3, 1}},
        {"2024-02-29", Date{2024, 2, 29}},
        {"2023-02-29", std::nullopt},  // not a leap year
        {"2023-13-45", std::nullopt},
        {"2019-03/13", std::nullopt},  // two separators
        {"2019.3.13", std::nullopt},
        {"2019-03-13 发布", std::nullopt},
        {"19-03-13", std::nullopt},
        {"", std::nullopt},
        {"去年", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(readDate(c.written), c.read);
    }
    // Month and day are padded to two digits, so what was read from 2019-3-1 is written back as
    // 2019-03-01.
    EXPECT_EQ((Date{2019, 3, 1}).text(), "2019-03-01");
}

// A list as the national catalogue exports it: its columns, quoted cells
// where they hold commas or line breaks.
constexpr const char* catalogueExport =
    "标准号,标准名称,状态,代替,被代替,发布日期,实施日期,废止日期\r\n"
    "GB 50016-2014,建筑设计防火规范,现行,\"GB 50016-2006, GB 50045-95\",,2014-08-27,2015-05-01,\r\n"
    "GB/T 228.1-2010,\"金属材料 拉伸试验\n第1部分\",现行,部分代替 GB/T "
    "228-2002,,2010-12-23,2011-12-01,\r\n"
    ",,,,,,,\r\n"
    "GB 50045-95,高层民用建筑设计防火规范,废止,,GB 50016-2014,,,2015-05-01\r\n"
    "not a number,x,现行,,,,,\r\n"
    "GB 1-2000,a,作废,,,,,\r\n"
    "GB 2-2000,b,,,,2023-13-45,,\r\n"
    "GB 3-2000,c,,见附录,,,,\r\n"
    "GB 50016-2014,,,,,,2015-06-01,\r\n";

// Of the ten spreadsheet rows, 2 and 10 name the same edition and join into one, while 3 and 5
// give one each: three in all. Rows 7 to 9 have a good number but a cell that cannot be read, and
// they appear among the problems, not among the rows.
TEST(StatusLists, ReadTheCatalogueExportAndNameTheRowsTheyCannotRead) {
    const auto list = readStatusList(catalogueExport);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows.size(), 3u);
    const ListRow& newest = list->rows[0];
    EXPECT_EQ(newest.number, "GB 50016-2014");
    EXPECT_EQ(newest.row, 10u);  // its later row wins, and is where it stands now
    // Row 10 leaves the status empty, and an empty cell does not erase what row 2 said. What row
    // 10 does fill in takes over: 2015-06-01 in place of 2015-05-01.
    EXPECT_EQ(newest.facts.status, EditionStatus::current);
    EXPECT_EQ(newest.facts.effective, (Date{2015, 6, 1}));
    EXPECT_EQ(newest.facts.issued, (Date{2014, 8, 27}));  // said by the earlier row alone
    // One quoted cell holds both numbers; it is split at the comma and the blank after it is
    // dropped.
    EXPECT_EQ(newest.facts.replaces,
              (std::vector<Replacement>{{"GB 50016-2006", false}, {"GB 50045-95", false}}));
    const ListRow& partly = list->rows[1];
    EXPECT_EQ(partly.number, "GB/T 228.1-2010");
    EXPECT_EQ(partly.facts.title, "金属材料 拉伸试验\n第1部分");
    // The words 部分代替 before the number are taken off it and set the second member, which marks a
    // replacement in part.
    EXPECT_EQ(partly.facts.replaces, (std::vector<Replacement>{{"GB/T 228-2002", true}}));
    EXPECT_EQ(list->rows[2].facts.replacedBy, std::vector<std::string>{"GB 50016-2014"});
    EXPECT_EQ(list->rows[2].facts.withdrawn, (Date{2015, 5, 1}));

    // Rows counted as a spreadsheet shows them: the quoted line break is
    // inside row 3, the blank row 4 says nothing.
    std::vector<std::size_t> rows;
    for (const ListProblem& problem : list->problems) rows.push_back(problem.row);
    // Problems come in rising order, one for each row concerned. Row 10 is among them although its
    // facts were taken: a repeated number is reported along with the row it repeats, here row 2.
    EXPECT_EQ(rows, (std::vector<std::size_t>{6, 7, 8, 9, 10}));
    // Looks at the first problem of the row and no further, which is enough because the check
    // above allows one per row. A row without a problem gives false.
    const auto says = [&](std::size_t row, const std::string& words) {
        for (const ListProblem& problem : list->problems)
            if (problem.row == row) return problem.why.find(words) != std::string::npos;
        return false;
    };
    EXPECT_TRUE(says(6, "「not a number」不是标准号"));
    EXPECT_TRUE(says(7, "状态「作废」"));
    EXPECT_TRUE(says(8, "发布日期「2023-13-45」不是日期"));
    EXPECT_TRUE(says(9, "代替「见附录」"));
    EXPECT_TRUE(says(10, "第 2 行"));
}

// With a limit of 2, the header and GB 1-2000 use it up. The single problem stands at row 3, where
// reading stopped; row 4 gets none of its own.
TEST(StatusLists, AreReadNoFurtherThanTheirMostRowsAndSaySo) {
    const auto list =
        readStatusList("标准号,状态\nGB 1-2000,现行\nGB 2-2000,现行\nGB 3-2000,现行\n", 2);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rows.size(), 1u);  // the header is the first of the two
    ASSERT_EQ(list->problems.size(), 1u);
    EXPECT_EQ(list->problems[0].row, 3u);
    EXPECT_NE(list->problems[0].why.find("超过 2 行"), std::string::npos);
}

TEST(StatusLists, AreKnownByTheirFirstRowInEveryEncodingPeopleSave) {
    // Left in place, the byte order mark would become part of the first column name, which would
    // then no longer equal 标准号.
    const std::string bom = "\xEF\xBB\xBF";
    // 标准号,状态 / GB 1-2000,现行 in GB18030, as Excel saves CSV on Chinese Windows.
    const std::string gb18030 =
        "\xB1\xEA\xD7\xBC\xBA\xC5,\xD7\xB4\xCC\xAC\nGB 1-2000,\xCF\xD6\xD0\xD0\n";
    // The second text has blanks round its header names and no line break at its end; neither may
    // keep the list from being known or its last row from being read.
    for (const std::string& bytes : {bom + "标准号,状态\nGB 1-2000,现行\n",
                                     std::string("标准号 , 状态\nGB 1-2000,现行"), gb18030}) {
        const auto list = readStatusList(bytes);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->rows.size(), 1u);
        EXPECT_EQ(list->rows[0].facts.status, EditionStatus::current);
    }
    // A number column by itself does not make a status list, nor does a status without a number. A
    // status column is not required, though: lists further down have 标准号 with 被代替 and 代替.
    for (const char* other : {"标准号\nGB 1-2000\n", "名称,状态\na,现行\n", "a,b,c\n1,2,3\n", ""})
        EXPECT_FALSE(readStatusList(other)) << other;
}

// Facts as a cover might give them: what is not passed in stays as EditionFacts sets it up.
EditionFacts cover(std::vector<Replacement> replaces, std::optional<Date> effective = {}) {
    EditionFacts facts;
    facts.replaces = std::move(replaces);
    facts.effective = effective;
    return facts;
}

// The csv must be text that readStatusList accepts, since its result is dereferenced without a
// check. The time in changed decides which of two lists is the newer when they disagree.
std::shared_ptr<const ReadStatusList> listOf(std::string name, std::time_t changed,
                                             std::string csv) {
    return std::make_shared<const ReadStatusList>(
        ReadStatusList{std::move(name), changed, *readStatusList(csv)});
}

// Held editions as an index hands them over: views of strings it keeps.
struct Shelf {
    // A deque leaves its elements where they are when one is added at the end, so references to
    // earlier keys stay good as the shelf grows. A vector could move them.
    std::deque<std::string> keys;
    std::vector<HeldEdition> held;
    // Records the place on the shelf, counted from 1, which heldAs later gives back: the sixth
    // edition added is found as 6. The cover is handed on as a pointer, so its facts have to stay
    // alive. Returning the shelf lets calls be chained.
    Shelf& add(std::string_view number, const EditionFacts* cover = nullptr,
               bool besideOthers = true) {
        held.push_back({number, keys.emplace_back(numberKey(number)), codeLength(number),
                        held.size() + 1, besideOthers, cover});
        return *this;
    }
    // The only edition of its standard held.
    Shelf& alone(std::string_view number) { return add(number, nullptr, false); }
};

TEST(Editions, AStatusIsWhatTheListsTheCoversAndTheEditionsHeldSay) {
    const Date today{2024, 6, 1};
    const EditionFacts notYet = cover({}, Date{2024, 9, 1});
    const EditionFacts replacing = cover({{"JGJ 3-2002", false}});
    const EditionFacts partly = cover({{"GB/T 228-2002", true}});
    const EditionFacts fromToday = cover({}, today);
    Shelf shelf;
    // No cover or list says that GB 50016-2014 replaces GB 50016-2006; the later year under the
    // same number is enough.
    shelf.add("GB 50016-2006")
        .add("GB 50016-2014")
        .add("GB/T 1-2020")
        .add("GB/T 1-2024", &notYet)
        .add("JGJ 3-2010", &replacing)
        .add("JGJ 3-2002")
        .add("GB/T 228.1-2010", &partly)
        .add("GB/T 228-2002")
        .add("GB 9-2000")
        .add("GB 10-2000")
        .add("GB 11-2000", &fromToday);
    // GB 9-2000 and GB 10-2000 have a withdrawal date but no status, so the day decides: on
    // 2024-06-01 the date 2024-06-01 has come and 2024-06-02 has not.
    const Editions editions(
        shelf.held, {listOf("标准.csv", 100,
                            "标准号,状态,废止日期\nGB 50016-2006,现行,\nGB 9-2000,,2024-06-01\n"
                            "GB 10-2000,,2024-06-02\n")});
    // Where no source settles the matter the status stays unknown: being the newest edition held
    // does not make GB 50016-2014 current.
    const struct {
        const char* number;
        EditionStatus status;
        std::vector<std::string> replacedBy;
    } cases[] = {
        {"GB 50016-2006", EditionStatus::current, {"GB 50016-2014"}},  // the list wins
        {"GB 50016-2014", EditionStatus::unknown, {}},
        {"GB/T 1-2020", EditionStatus::unknown, {}},  // its successor is not yet in effect
        {"GB/T 1-2024", EditionStatus::upcoming, {}},
        {"JGJ 3-2002", EditionStatus::replaced, {"JGJ 3-2010"}},
        {"GB/T 228-2002", EditionStatus::unknown, {}},  // only partly replaced
        {"GB 9-2000", EditionStatus::withdrawn, {}},    // withdrawn today
        {"GB 10-2000", EditionStatus::unknown, {}},     // withdrawn tomorrow
        {"GB 11-2000", EditionStatus::unknown, {}},     // in effect from today
        {"GB 12-2000", EditionStatus::unknown, {}},     // known of nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // Status and successors are compared separately because they can point different ways: GB
        // 50016-2006 is current by the list and still names GB 50016-2014 as its successor.
        const auto standing = editions.standing(c.number, today);
        EXPECT_EQ(standing.status, c.status);
        EXPECT_EQ(standing.replacedBy, c.replacedBy);
    }
    // From the day the new edition takes effect, it replaces the old.
    const auto later = editions.standing("GB/T 1-2020", Date{2024, 9, 1});
    EXPECT_EQ(later.status, EditionStatus::replaced);
    EXPECT_EQ(later.replacedBy, std::vector<std::string>{"GB/T 1-2024"});
}

TEST(Editions, ReplacementsResolveAcrossNumbersToTheEditionInForce) {
    const Date today{2024, 6, 1};
    Shelf shelf;
    // In the order of their numbers, as an index hands them over.
    shelf.alone("GB 77-1990")
        .add("GB 50016-2014")
        .add("GB 50016-2006")
        .add("GB 50045-95")
        .alone("GBJ 16-87")
        .alone("JGJ 3-2010");
    const Editions editions(
        shelf.held, {listOf("a.csv", 1,
                            "标准号,被代替,代替\nGB 50045-95,GB 50016-2014,\n"
                            "GB 50016-2014,,\nGB 50016-2018,,\nGB 100-2001,,GB 77-1990\n")});
    // An edition held alone and named only as replaced is known as held.
    EXPECT_EQ(editions.heldAs("GB 77-1990"), 1u);
    // The list says this from the other side, in the 代替 cell of GB 100-2001, and it is turned
    // round here. The successor is named although it is not held.
    EXPECT_EQ(editions.standing("GB 77-1990", today).replacedBy,
              std::vector<std::string>{"GB 100-2001"});
    const auto old = editions.standing("GB 50045-95", today);
    EXPECT_EQ(old.status, EditionStatus::replaced);
    // GB 50016-2018 is known from the list but not held, and nothing says what it replaces; the
    // successor in force stays the 2014 edition.
    EXPECT_EQ(old.inForce, std::vector<std::string>{"GB 50016-2014"});
    // GB 50045-95 is itself held, yet the answer is the held edition that replaced it. A number
    // without a year, as below, gives the newest one held: 2014 over 2006.
    EXPECT_EQ(editions.newestHeld("GB 50045-95", today), "GB 50016-2014");
    EXPECT_EQ(editions.newestHeld("GB 50016", today), "GB 50016-2014");
    EXPECT_EQ(editions.edition("GB 50016"), "GB 50016-2018");  // the newest known
    EXPECT_EQ(editions.newestHeld("GB 99-2000", today), std::nullopt);
    // One held alone and named by nothing is found, yet nothing is said of it.
    EXPECT_EQ(editions.newestHeld("JGJ 3", today), "JGJ 3-2010");
    EXPECT_EQ(editions.heldAs("JGJ 3-2010"), 6u);
    EXPECT_EQ(editions.newestHeld("GBJ 16", today), "GBJ 16-87");
    // heldAs wants the full number with its year, unlike newestHeld.
    EXPECT_EQ(editions.heldAs("JGJ 3"), std::nullopt);
    EXPECT_EQ(editions.standing("JGJ 3-2010", today).status, EditionStatus::unknown);
    // Related are the other edition of the same number and the one replaced across numbers,
    // without the edition itself or GB 50016-2018, which is not held.
    EXPECT_EQ(editions.related("GB 50016-2014"),
              (std::vector<std::string>{"GB 50016-2006", "GB 50045-95"}));
}

// Three contradictions at once: a cover that replaces itself, two editions that each name the
// other as successor, and two lists that differ on GB 3-2000.
TEST(Editions, CyclesAndListsThatDisagreeAreNamedAndNeverFollowedForEver) {
    const Date today{2024, 6, 1};
    const EditionFacts itself = cover({{"GB 1-2000", false}});
    Shelf shelf;
    shelf.add("GB 1-2000", &itself);
    const Editions editions(
        shelf.held, {listOf("old.csv", 1,
                            "标准号,被代替,状态\nGB 2-2000,GB 3-2000,\nGB 3-2000,GB 2-2000,废止\n"),
                     listOf("new.csv", 2, "标准号,状态\nGB 3-2000,现行\n")});
    const auto notes = editions.notes();
    const auto noted = [&](const std::string& words) {
        for (const std::string& note : notes)
            if (note.find(words) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(noted("「GB 1-2000」说代替它自己"));
    EXPECT_TRUE(noted("成环"));
    EXPECT_TRUE(noted("以较新的「new.csv」为准"));
    // old.csv, changed at 1, says 废止 and new.csv, changed at 2, says 现行; the later change wins.
    EXPECT_EQ(editions.standing("GB 3-2000", today).status, EditionStatus::current);
    const auto two = editions.standing("GB 2-2000", today);
    // GB 2-2000 leads to GB 3-2000 and back again, so the search for a successor has to stop by
    // itself. Which edition it ends on is left open; more than one would be wrong.
    EXPECT_LE(two.inForce.size(), 1u);
    // The claim to replace itself leads to a note and nothing else. If it counted, the edition
    // would come out as replaced.
    EXPECT_EQ(editions.standing("GB 1-2000", today).status, EditionStatus::unknown);
}

}  // namespace
}  // namespace osmerin::docsite
