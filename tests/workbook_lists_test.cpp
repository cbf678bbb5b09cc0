// Status lists kept in Excel: the contained reader writes a workbook's first
// sheet as CSV, and the library takes a workbook that holds a list for one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docsite/library/library.h"
#include "docsite/reader/reader_process.h"
#include "tests/support/library_settings.h"
#include "tests/support/office_maker.h"
#include "tests/support/open_file.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {

namespace fs = std::filesystem;
using testing::XlsxCell;
using testing::XlsxRow;

// A shared-string cell, the usual way Excel stores text; the catalogue holds one inlineText cell
// as well, so that both ways of storing text are read.
XlsxCell text(std::string value) {
    return {XlsxCell::shared, std::move(value)};
}

// The national catalogue's export as Excel saves it: text among the shared
// strings, its dates as date cells in two formats, a row left out.
const std::vector<XlsxRow> catalogue = {
    {1,
     {text("标准号"), text("标准名称"), text("状态"), text("代替"), text("发布日期"),
      text("实施日期")}},
    {2,
     {text("GB 50016-2014"),
      text("建筑设计防火规范"),
      text("现行"),
      text("GB 50016-2006, GB 50045-95"),
      {XlsxCell::date, "41878"},
      {XlsxCell::chineseDate, "42125"}}},
    {4,
     {text("GB 50045-95"),
      {XlsxCell::inlineText, "高层民用建筑设计防火规范 \"旧\""},
      text("废止")}},
    {5, {text("GB 9-2000"), text(""), text(""), text(""), text("2023-13-45")}},
};

// Reads by way of the contained reader, not in the test's own process. readOpen hands the lambda a
// descriptor, so the reader is given an open file and no path.
SheetOutcome readSheet(const fs::path& path) {
    ReaderSettings settings;
    settings.fullProgram = OSMERIN_READ_FULL_PROGRAM;
    return testing::readOpen(path, [&](int fd) { return readSheetInReader(fd, settings); });
}

// Covers the order of sheets, quoting, both date formats, a skipped row and the 1904 date system.
TEST(Workbook, ItsFirstSheetIsWrittenAsCsvWithItsDatesAndRowsInPlace) {
    const testing::TempFolder folder("osmerin-xlsx");
    const fs::path workbook = folder.path() / "catalogue.xlsx";
    // The sheet second in the file is first in the workbook's order.
    testing::writeXlsx(workbook, catalogue, {{1, {text("说明"), text("不是状态表")}}});
    const SheetOutcome read = readSheet(workbook);
    ASSERT_TRUE(read.csv) << read.failure;
    // Row 3 is absent from the sheet but still gets an empty line, so a line's place in the CSV
    // stays its row number in Excel. A value with a comma is quoted, and quotes inside a value are
    // doubled. Serial 41878 becomes 2014-08-27 and 42125 becomes 2015-05-01, whatever the cell's
    // format, while the text 2023-13-45 passes through unchanged: judging it is left to whoever
    // reads the list.
    EXPECT_EQ(*read.csv,
              "标准号,标准名称,状态,代替,发布日期,实施日期\n"
              "GB 50016-2014,建筑设计防火规范,现行,\"GB 50016-2006, GB 50045-95\",2014-08-27,"
              "2015-05-01\n"
              "\n"
              "GB 50045-95,\"高层民用建筑设计防火规范 \"\"旧\"\"\",废止\n"
              "GB 9-2000,,,,2023-13-45\n");

    // Dates counted from 1904, as old Macs saved them.
    const fs::path mac = folder.path() / "mac.xlsx";
    // The last argument selects the 1904 system, whose serials run 1462 days behind the usual
    // ones: 40663 + 1462 = 42125, the same 2015-05-01 as above.
    testing::writeXlsx(mac,
                       {{1, {text("标准号"), text("实施日期")}},
                        {2, {text("GB 1-2000"), {XlsxCell::date, "40663"}}}},
                       {}, true);
    const SheetOutcome fromMac = readSheet(mac);
    ASSERT_TRUE(fromMac.csv) << fromMac.failure;
    EXPECT_EQ(*fromMac.csv, "标准号,实施日期\nGB 1-2000,2015-05-01\n");
}

TEST(Workbook, WhatIsNoWorkbookOrInflatesPastAnySheetSaysSoAndGivesNothing) {
    const testing::TempFolder folder("osmerin-xlsx-bad");
    const fs::path& at = folder.path();
    // Three different ways to fail: a sheet made to inflate to 150 MiB, a file with only a zip's
    // first four bytes, and a sound Office package that holds a Word document.
    testing::writeInflatingXlsx(at / "bomb.xlsx", std::size_t{150} << 20);
    std::ofstream(at / "junk.xlsx") << "PK\x03\x04 no zip after all";
    testing::writeDocx(at / "word.xlsx", {{"GB 1-2000", ""}});
    for (const char* name : {"bomb.xlsx", "junk.xlsx", "word.xlsx"}) {
        const SheetOutcome read = readSheet(at / name);
        EXPECT_FALSE(read.csv) << name;
        // The failure must be put down to the file, not to a reader that could not be started.
        EXPECT_FALSE(read.startFailed) << name;
        EXPECT_EQ(read.failure, "文件已损坏，或不是 Excel 工作簿（.xlsx）") << name;
    }
}

// A library whose workbooks are read by the reader; its documents' pages
// are not read.
class WorkbookLists : public ::testing::Test {
  protected:
    // Fills the folder before the library is made. Of the four workbooks one holds a list, one
    // holds other data, one is broken and one is over the size limit.
    void SetUp() override {
        for (const char* name :
             {"GB 50016-2006 建筑设计防火规范.pdf", "GB 50016-2014 建筑设计防火规范.pdf",
              "GB 50045-95 高层民用建筑设计防火规范.pdf"})
            testing::makeFile(folder_.path() / name, 10, "x");
        fs::create_directories(folder_.path() / "lists");
        testing::writeXlsx(folder_.path() / "lists/标准状态.xlsx", catalogue);
        testing::writeXlsx(folder_.path() / "附表 统计.xlsx",
                           {{1, {text("序号"), text("名称")}}, {2, {text("1"), text("钢筋")}}});
        std::ofstream(folder_.path() / "坏的清单.xlsx") << "PK\x03\x04 no zip after all";
        // Too large to be a list: not read at all.
        testing::makeFile(folder_.path() / "大表.xlsx", std::uintmax_t{33} << 20);
        // Looking every 50 ms lets a changed file be noticed well within the 30 seconds the tests
        // wait.
        LibrarySettings settings = testing::lookedAtEvery(std::chrono::milliseconds(50));
        settings.reader.fullProgram = OSMERIN_READ_FULL_PROGRAM;
        library_ = std::make_unique<Library>(folder_.path(), std::move(settings));
    }
    // Whether the library comes to list `count` lists, the workbooks read.
    bool listsKnown(std::size_t count) {
        return testing::eventually(
            *library_,
            [&] {
                // There may be no index yet, so it is checked here. The helpers below do not check
                // it, and a test must see listsKnown succeed before it calls them.
                const auto index = library_->index();
                return index && index->editions()->lists().size() == count;
            },
            std::chrono::seconds(30));
    }
    // Lists are named by their path within the library's folder, as in lists/标准状态.xlsx. Null when
    // none has that name.
    const ReadStatusList* list(const std::string& name) const {
        for (const auto& each : library_->index()->editions()->lists())
            if (each->name == name) return each.get();
        return nullptr;
    }
    // The titles of the documents a typed query finds; a workbook taken for a list must not be
    // among them.
    std::vector<std::string> found(const std::string& words) const {
        std::vector<std::string> titles;
        for (const auto& each : library_->index()->search(readQuery(words), 0, 100).shown)
            titles.push_back(each.title);
        return titles;
    }

    // Declared before library_ and so destroyed after it: the library is gone before the folder it
    // reads.
    testing::TempFolder folder_{"osmerin-xlsx-library"};
    std::unique_ptr<Library> library_;
};

TEST_F(WorkbookLists, AWorkbookThatHoldsAListGivesStatusesAndIsNoLongerADocument) {
    // Three, because the broken and the oversized workbook are listed along with the real list; 附表
    // 统计.xlsx is not.
    ASSERT_TRUE(listsKnown(3));
    const auto index = library_->index();
    const Editions& editions = *index->editions();
    // Later than 2015-05-01, when the 2014 edition takes effect, so that edition is current and
    // the one it replaces is out of use.
    const Date day{2024, 1, 1};
    EXPECT_EQ(editions.standing("GB 50016-2006", day).status, EditionStatus::replaced);
    EXPECT_EQ(editions.standing("GB 50016-2014", day).status, EditionStatus::current);
    // Row 2 names this standard among those replaced, yet the 废止 in its own row 4 decides.
    EXPECT_EQ(editions.standing("GB 50045-95", day).status, EditionStatus::withdrawn);
    const EditionFacts* facts = editions.facts("GB 50016-2014");
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->issued, (Date{2014, 8, 27}));
    EXPECT_EQ(facts->effective, (Date{2015, 5, 1}));

    const ReadStatusList* read = list("lists/标准状态.xlsx");
    ASSERT_NE(read, nullptr);
    // Rows 2 and 4 are taken; row 5 is left out for its date and reported under its number in
    // Excel, which the empty line for row 3 keeps right.
    EXPECT_EQ(read->list.rows.size(), 2u);
    ASSERT_EQ(read->list.problems.size(), 1u);
    EXPECT_EQ(read->list.problems[0].row, 5u);
    EXPECT_EQ(read->list.problems[0].why, "发布日期「2023-13-45」不是日期");
    // The list is no document; a sheet of other data is one, and so are
    // the workbooks that could not be read, named with why.
    EXPECT_TRUE(found("标准状态").empty());
    EXPECT_EQ(found("统计").size(), 1u);
    for (const auto& [name, why] :
         {std::pair{"坏的清单.xlsx", "文件已损坏，或不是 Excel 工作簿（.xlsx）"},
          std::pair{"大表.xlsx", "文件大于 32 MB，未读"}}) {
        const ReadStatusList* unread = list(name);
        ASSERT_NE(unread, nullptr) << name;
        EXPECT_TRUE(unread->unread);
        ASSERT_EQ(unread->list.problems.size(), 1u);
        // Looked for within the message, which may say more than the reason.
        EXPECT_NE(unread->list.problems[0].why.find(why), std::string::npos)
            << unread->list.problems[0].why;
    }
    EXPECT_EQ(found("坏的清单").size(), 1u);
    EXPECT_EQ(found("大表").size(), 1u);
}

TEST_F(WorkbookLists, AChangedWorkbookIsReadAgain) {
    ASSERT_TRUE(listsKnown(3));
    // Written over the same path with one row that turns GB 50045-95 from withdrawn to current, so
    // the wait below can end only once the new content has been read.
    testing::writeXlsx(
        folder_.path() / "lists/标准状态.xlsx",
        {{1, {text("标准号"), text("状态")}}, {2, {text("GB 50045-95"), text("现行")}}});
    EXPECT_TRUE(testing::eventually(
        *library_,
        [&] {
            return library_->index()
                       ->editions()
                       ->standing("GB 50045-95", Date{2024, 1, 1})
                       .status == EditionStatus::current;
        },
        std::chrono::seconds(30)));
    // The new sheet no longer mentions GB 50016, but the folder still holds its 2014 edition
    // beside the 2006 one.
    EXPECT_EQ(library_->index()->editions()->standing("GB 50016-2006", Date{2024, 1, 1}).status,
              EditionStatus::replaced);
}

}  // namespace
}  // namespace osmerin::docsite
