// The local site serving a folder of standard documents, as the window and a
// browser see it.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "docsite/library/catalogue.h"
#include "docsite/library/library.h"
#include "docsite/names/standard_number.h"
#include "docsite/text/encodings.h"
#include "docsite/web/pages.h"
#include "site/result_page.h"
#include "site/site_access.h"
#include "tests/support/http_exchange.h"
#include "tests/support/library_settings.h"
#include "tests/support/served_folder.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {

namespace fs = std::filesystem;

// Table-driven: each file name is paired with the number and title expected from it. A case
// without a number expects the name to be refused, and its title is then never compared.
// SCOPED_TRACE puts `what` into a failure message, so a broken case can be found among the many.
TEST(StandardName, ReadsTheNumberHoweverTheNameWritesIt) {
    struct Case {
        const char* what;
        std::string name;
        // Empty when the name must not be read as a standard's number; "TCP 443" and "Report 2020"
        // look like a code with a number and still expect none.
        std::optional<std::string> number;
        std::string title;
    };
    const Case cases[] = {
        {"full-width solidus", "GB\uFF0FT 1.1-2020 标准化工作导则.pdf", "GB/T 1.1-2020",
         "标准化工作导则"},
        {"division slash, em dash", "GB\u2215T 19001\u20142016 质量管理体系 要求.pdf",
         "GB/T 19001-2016", "质量管理体系 要求"},
        {"no slash, en dash, no title", "GBT 17626.2\u20132018.pdf", "GB/T 17626.2-2018", ""},
        {"underscore, title right after", "GB_T 2828.1-2012计数抽样.docx", "GB/T 2828.1-2012",
         "计数抽样"},
        {"hyphen, no year", "JB-T 5000.1 通用技术条件.pdf", "JB/T 5000.1", "通用技术条件"},
        {"blank", "GB T 4754.pdf", "GB/T 4754", ""},
        {"no blank before the number", "GB50010-2010 混凝土结构设计规范.pdf", "GB 50010-2010",
         "混凝土结构设计规范"},
        {"lower case", "hg_t 20202-2016.txt", "HG/T 20202-2016", ""},
        {"two-part code", "ISO IEC 27001-2013 Information security.pdf", "ISO/IEC 27001:2013",
         "Information security"},
        {"no extension", "GB 3100-1993 国际单位制", "GB 3100-1993", "国际单位制"},
        {"a dot in the title", "YY_T 0287-2017 医疗器械 v1.2.pdf", "YY/T 0287-2017",
         "医疗器械 v1.2"},
        {"a code the table spells with a small letter", "GBn 12 旧标准.pdf", "GBn 12", "旧标准"},
        {"that code in capitals", "GBN 12.pdf", "GBn 12", ""},
        // Read in their NFKC form: full-width letters, digits and solidus, the
        // ideographic space, and every dash.
        {"full-width throughout",
         "\uFF27\uFF22\uFF0F\uFF34\u3000\uFF15\uFF10\uFF10\uFF10\uFF11"
         "\uFF0D\uFF12\uFF10\uFF10\uFF12 \u5EFA\u7B51.pdf",
         "GB/T 50001-2002", "\u5EFA\u7B51"},
        {"hyphen U+2010 before the year", "GB 50016\u20102014.pdf", "GB 50016-2014", ""},
        {"minus sign before the year", "JGJ 36\u22122016 \u5BBF\u820D.pdf", "JGJ 36-2016",
         "\u5BBF\u820D"},
        {"full-width colon before an international year", "IEC 61508-3\uFF1A2010.pdf",
         "IEC 61508-3:2010", ""},
        {"a title keeps its own full-width brackets",
         "GB 2-2001 \u89C4\u8303\uFF08\u4FEE\u8BA2\uFF09\u8BF4\u660E.pdf", "GB 2-2001",
         "\u89C4\u8303\uFF08\u4FEE\u8BA2\uFF09\u8BF4\u660E"},
        // What stands around a number is no part of its title: a serial number,
        // separators, and the brackets of any kind the number stood in.
        {"serial with an ideographic comma, number in book-title marks",
         "18、《GB 50016-2014》建筑.pdf", "GB 50016-2014", "建筑"},
        {"a title in book-title marks", "GB 50016-2014《建筑》.pdf", "GB 50016-2014", "建筑"},
        {"corner brackets", "「GB 3-2000」防火.pdf", "GB 3-2000", "防火"},
        {"full-width full stop after a serial, full-width colon before the title",
         "2．GB 4-2000：标题.pdf", "GB 4-2000", "标题"},
        {"a bracket whose partner went with the number", "（附条文说明 GB 5-2000）.pdf",
         "GB 5-2000", "附条文说明"},
        // Latin-1 signs (U+00A0 to U+00BF), as Windows-made names hold them.
        {"middle dot", "GB 50016-2014 建筑设计防火规范\u00B72018.pdf", "GB 50016-2014",
         "建筑设计防火规范\u00B72018"},
        {"no-break space", "GB 3-2000 防火\u00A0规范.pdf", "GB 3-2000", "防火\u00A0规范"},
        {"degree, plus-minus, section", "GB 1-2000 \u00B0\u00B1\u00A7.pdf", "GB 1-2000",
         "\u00B0\u00B1\u00A7"},
        {"a C1 control", "GB 2-2000\u0085title.pdf", "GB 2-2000", "title"},
        // Joiners between parts are blanks; an edition mark stands after the title.
        {"a plus between an edition mark and the title",
         "GB 50016-2014 (2018年版)+建筑设计防火规范.pdf", "GB 50016-2014",
         "建筑设计防火规范(2018年版)"},
        {"an underscore there", "GB 50016-2014（2018年版）_建筑设计防火规范.pdf", "GB 50016-2014",
         "建筑设计防火规范（2018年版）"},
        {"joiners inside the title", "GB 3-2000 建筑_设计++规范.pdf", "GB 3-2000",
         "建筑 设计 规范"},
        {"a plus that is part of a word", "GB 4-2000 C++ 编程.pdf", "GB 4-2000", "C++ 编程"},
        {"brackets before the title that are no edition", "GB 5-2000 (附条文说明)规范.pdf",
         "GB 5-2000", "(附条文说明)规范"},
        // Habits of writing numbers, each by its kind.
        {"a dash with blanks before the year", "GB 50011 - 2010 建筑抗震设计规范.pdf",
         "GB 50011-2010", "建筑抗震设计规范"},
        {"a dash with a blank after it", "ISO 9001- 2015.pdf", "ISO 9001:2015", ""},
        {"a series letter, Z included, where the code has no /Z", "TSG Z0004-2007 特种设备.pdf",
         "TSG Z0004-2007", "特种设备"},
        {"a local series before the number", "DG_TJ 08-2000-2013 上海.pdf", "DG/TJ 08-2000-2013",
         "上海"},
        {"the same with /T", "DBJT 15-101-2014 广东.pdf", "DBJ/T 15-101-2014", "广东"},
        {"no series where no year follows", "DBJ41 80300-5-2133.pdf", "DBJ41 80300", "5-2133"},
        {"a local number with no series", "DBJ 15-2014 x.pdf", "DBJ 15-2014", "x"},
        {"a part after a slash", "JTG F80/2-2004 公路.pdf", "JTG F80/2-2004", "公路"},
        {"a group's series letters, parted as the name parts its code",
         "T_CPASE GT_007-2019 团体.pdf", "T/CPASE GT 007-2019", "团体"},
        {"the same with a dash", "T-CPASE GT-007-2019.pdf", "T/CPASE GT 007-2019", ""},
        {"a group's body without its slash, where the table allows it", "TJSATL 12-2017.pdf",
         "T/JSATL 12-2017", ""},
        {"a national engineering body the table lists", "TCECS 01-2018 规程.pdf", "T/CECS 01-2018",
         "规程"},
        {"ordinary words are no codes", "TCP 443 端口说明.pdf", std::nullopt, ""},
        {"nor are brand names", "TCL 65 寸电视说明书.pdf", std::nullopt, ""},
        {"no number", "readme.txt", std::nullopt, ""},
        {"Chinese only", "说明.pdf", std::nullopt, ""},
        {"a word that is no code", "Report 2020.pdf", std::nullopt, ""},
        {"a code without a number", "GB.pdf", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto named = readStandardName(c.name);
        // Not an assertion that ends the test: one bad case is reported and the rest still run.
        // That is why the values are read only under the check below, where both optionals are
        // known to be set.
        EXPECT_EQ(named.has_value(), c.number.has_value());
        // The two functions must agree on every name, including those without a number, or a file
        // would be indexed under another number than the one read with its title.
        EXPECT_EQ(standardNumberIn(c.name), c.number);  // as indexing reads it
        if (named && c.number) {
            EXPECT_EQ(named->number, *c.number);
            EXPECT_EQ(named->title, c.title);
        }
    }
}

// Covers names that carry no standard number. Those ending in a document format are accepted with
// an empty number and a title cleaned of serial numbers and outer brackets; "27.城市道路工程技术规范.PDF"
// loses its "27." and the case of its extension does not matter. A bare "pdf" has no extension and
// is refused.
TEST(StandardName, FilesOfDocumentFormatsWithoutANumberAreDocumentsByTheirTitles) {
    const struct {
        const char* name;
        std::optional<std::string> title;  // none: not a document
    } cases[] = {
        {"建筑模数协调标准.pdf", "建筑模数协调标准"},
        {"27.城市道路工程技术规范.PDF", "城市道路工程技术规范"},
        {"交通运输部关于印发《公路“十四五”发展规划》的通知.pdf",
         "交通运输部关于印发《公路“十四五”发展规划》的通知"},
        {"《建筑设计防火规范》.docx", "建筑设计防火规范"},
        {"TCP 443 端口说明.ofd", "TCP 443 端口说明"},
        {"readme.txt", "readme"},
        {"001.pdf", "001"},
        {"说明.caj", "说明"},
        {"照片.jpg", std::nullopt},
        {"工具.exe", std::nullopt},
        {"资料.zip", std::nullopt},
        {"main.cpp", std::nullopt},
        {"pdf", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto named = readDocumentName(c.name);
        // This one ends the test on a mismatch, because the title is dereferenced below: past it,
        // the result and the expected title are both set or both empty, and the `continue` handles
        // the empty pair.
        ASSERT_EQ(named.has_value(), c.title.has_value());
        if (!named) continue;
        EXPECT_EQ(named->number, "");
        EXPECT_EQ(named->title, *c.title);
    }
    // A number wins, whatever the format, but for data, code and programs.
    const auto numbered = readDocumentName("GB 50016-2014 截图.png");
    // Ends the test here if nothing was read, since the next check dereferences the result. The
    // .png is accepted only for its number: the .jpg without one is refused above.
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->number, "GB 50016-2014");
    // A number does not rescue these formats. For "GB 1-2000.pdf.crdownload" the last extension
    // decides, so a partial download is not taken for the PDF its name also mentions.
    for (const char* data : {"GB50016-2014.yaml", "GB 50007-2011.bin", "GB_T 1.1-2020.JSON",
                             "GB 50016-2014 导出.py", "GB 1-2000.exe", "GB 1-2000.pdf.crdownload"})
        EXPECT_FALSE(readDocumentName(data)) << data;
}

// Linux file names are plain bytes, so a name copied from another system may not be UTF-8.
// Whatever comes in, the result must be valid text, with what cannot be decoded replaced rather
// than dropped.
TEST(StandardName, NamesThatAreNotUtf8AreReadAsGB18030) {
    // "GB 50010-2010 混凝土" as a Windows machine writes it.
    const std::string gb18030 = "GB 50010-2010 \xBB\xEC\xC4\xFD\xCD\xC1";
    // BB cannot begin a UTF-8 character, as it has the form of a continuation byte, so the name
    // falls back to GB18030, where BB EC, C4 FD and CD C1 are the three characters.
    EXPECT_EQ(utf8OrGb18030Text(gb18030), "GB 50010-2010 混凝土");
    // Text that is valid UTF-8 comes back unchanged; reading it as GB18030 would garble it.
    EXPECT_EQ(utf8OrGb18030Text("GB 1 标准"), "GB 1 标准");
    // Lead bytes above F4 begin no UTF-8 character; a byte GB18030 cannot end is U+FFFD.
    EXPECT_EQ(utf8OrGb18030Text("\xD2\x8B\xFA\x87\x8B"), "覌鷩\uFFFD");
    // However long a run of bytes that are no text, the name keeps its end.
    const std::string name = "GB 1 " + std::string(5000, '\xFF') + " tail.pdf";
    const std::string text = utf8OrGb18030Text(name);
    EXPECT_TRUE(text.ends_with(" tail.pdf")) << text.size();
    // Every FF byte becomes one U+FFFD, which takes three bytes in UTF-8: 5 for "GB 1 ", 15000 for
    // the run and 9 for " tail.pdf", 15014 in all.
    EXPECT_EQ(text.size(), 5 + 5000 * 3 + 9);
}

// Kindred codes are forms of one code, such as GB, GB/T and GBZ, or DB11 and DB11/T. A search for
// one of them lists its own matches first and then the same number under the others, marked as
// found by kin.
TEST(LibraryOrder, ListsTheSameNumberUnderKindredCodesAfterTheNumberItself) {
    const testing::TempFolder scratch("osmerin-kin");
    // A file name cannot hold a slash, so "_T" stands for "/T" here, and the index reads it back
    // as such.
    for (const char* name :
         {"GB 50001-2010 a.pdf", "GB_T 50001-2017 b.pdf", "GBZ 50001 c.pdf", "JGJ_T 14-2011.pdf",
          "JGJ 14-2004.pdf", "DB11_T 123-2015.pdf", "DB11 123-2010.pdf", "DB12 123-2010.pdf",
          "ISO 50001-2018.pdf", "TSG Z0004-2007.pdf"})
        testing::makeFile(scratch.path() / name);
    // Read once, straight from the folder, with no Library to watch it; the files must therefore
    // exist before this call.
    const auto index = indexFolder(scratch.path());
    // Each number found, "~" before a kindred one.
    const auto listed = [&](std::string_view query, std::size_t first = 0,
                            std::size_t count = 100) {
        std::vector<std::string> numbers;
        for (const auto& document : index.search(readQuery(query), first, count).shown)
            numbers.push_back((document.foundBy == ListedDocument::FoundBy::kin ? "~" : "") +
                              document.number);
        return numbers;
    };
    using V = std::vector<std::string>;
    // Asking for GB and asking for GB/T find the same three documents in different orders: the
    // code typed comes first without the mark, the others follow with it.
    EXPECT_EQ(listed("GB 50001"), (V{"GB 50001-2010", "~GB/T 50001-2017", "~GBZ 50001"}));
    EXPECT_EQ(listed("gb/t 50001"), (V{"GB/T 50001-2017", "~GB 50001-2010", "~GBZ 50001"}));
    // Full-width letters, digits and the ideographic space are read like their plain forms, and
    // "5000" finds 50001 because a number matches from its beginning.
    EXPECT_EQ(listed("ＧＢ　５０００"), (V{"GB 50001-2010", "~GB/T 50001-2017", "~GBZ 50001"}));
    EXPECT_EQ(listed("JGJ/T 14"), (V{"JGJ/T 14-2011", "~JGJ 14-2004"}));
    EXPECT_EQ(listed("DB11 123"), (V{"DB11 123-2010", "~DB11/T 123-2015"}));  // not DB12
    EXPECT_EQ(listed("ISO 50001"), (V{"ISO 50001:2018"}));                    // no /T forms
    EXPECT_EQ(listed("TSG Z0004"), (V{"TSG Z0004-2007"}));
    // With no code typed there is nothing to be kindred to, so the number is found under every
    // code, in the order of the codes and without a mark.
    EXPECT_EQ(listed("50001"),
              (V{"GB 50001-2010", "GB/T 50001-2017", "GBZ 50001", "ISO 50001:2018"}));
    // Pages count the kin with the rest.
    EXPECT_EQ(listed("GB 50001", 1, 1), (V{"~GB/T 50001-2017"}));
    // Asking for no documents still gives the full count, here one GB and two kindred ones.
    EXPECT_EQ(index.search(readQuery("GB 50001"), 0, 0).total, 3u);
    // The page says which are kin.
    const ResultSlice slice{index.search(readQuery("GB 50001"), 0, 10).shown, 3, 1};
    const std::string page = resultPage(slice, "GB 50001", SiteFacts{});
    const auto mark = page.find("代号不同");
    EXPECT_NE(mark, std::string::npos);
    // The first mark must come after GB/T 50001-2017, so the GB document listed before it carries
    // none.
    EXPECT_LT(page.find("GB/T 50001-2017"), mark);
    // The next mark after the first is also the last, which makes exactly two. With a single mark
    // the left side would be npos and the right side its position, and the check would fail.
    EXPECT_EQ(page.find("代号不同", mark + 1), page.rfind("代号不同"));  // GB/T and GBZ only
    EXPECT_LT(page.find("-2010"), page.find("GB/T 50001-2017"));  // highlighted, so in pieces
}

// Runs a real Library, since titles are stored by it after the index is published. Numbers are
// matched first; titles are searched by their words, and the order among them depends on how the
// title starts and on the file's time.
TEST(LibraryTitles, FindsDocumentsByTheWordsOfTheirTitlesAfterThoseFoundByNumber) {
    const testing::TempFolder scratch("osmerin-titles");
    const auto make = [&](const char* name, int day) {
        testing::makeFile(scratch.path() / name);
        // A higher day is a newer file: day 1 lies 39 days back and day 5 lies 35 days back. The
        // times are set outright because files made in quick succession could share one, which
        // would leave the order open.
        const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * (40 - day));
        fs::last_write_time(scratch.path() / name, when);
    };
    make("GB 50016-2014 建筑设计防火规范.pdf", 1);
    make("GB 3-2000 防火门.pdf", 2);
    make("JGJ 36-2016 宿舍建筑设计规范.pdf", 3);
    make("GB 50001-2017 房屋建筑制图统一标准.pdf", 4);
    make("GB 8-2000 门窗防火检查.pdf", 5);
    // Looked at again only every ten minutes, so the rename at the end of this test can show in
    // time only if the library hears of the change itself.
    const Library library(scratch.path(), testing::lookedAtEvery(std::chrono::seconds(600)));
    ASSERT_EQ(library.index()->size(), 5u);
    // Titles are stored just after numbers are indexed: wait for them.
    std::string why;
    // Waits at most ten seconds for the titles. Without it the first title search could run before
    // they are stored and find nothing; `why` then explains a failure.
    ASSERT_TRUE(library.index()->searchable(std::chrono::seconds(10), why)) << why;
    const auto listed = [&](std::string_view query) {
        std::vector<std::string> numbers;
        for (const auto& document : library.index()->search(readQuery(query), 0, 100).shown)
            numbers.push_back(document.number);
        return numbers;
    };
    using V = std::vector<std::string>;
    // A title starting with the word first, then the newest.
    EXPECT_EQ(listed("防火"), (V{"GB 3-2000", "GB 8-2000", "GB 50016-2014"}));
    // A page further on lists them in the same order.
    for (std::size_t first = 0; first < 3; ++first) {
        // One document per page, at offsets 0, 1 and 2. The total must stay 3 whichever page is
        // asked for, as the page count shown to the reader rests on it.
        const auto page = library.index()->search(readQuery("防火"), first, 1);
        ASSERT_EQ(page.shown.size(), 1u);
        EXPECT_EQ(page.shown[0].number, listed("防火")[first]);
        EXPECT_EQ(page.total, 3u);
    }
    const auto found = library.index()->search(readQuery("防火"), 0, 100);
    // The page derives the count found by number from the two counts given: a total of 3, of which
    // 3 by title, leaves 0.
    const std::string page = resultPage(
        ResultSlice{.shown = found.shown, .total = 3, .page = 1, .byTitle = found.byTitle}, "防火",
        SiteFacts{});
    EXPECT_NE(page.find("按标准号找到 0 条，按标题找到 3 条"), std::string::npos) << page;
    // Both words must occur, in their simplified forms 建筑 and 规范. GB 50001-2017 has the first but
    // not the second and is left out.
    EXPECT_EQ(listed("建築 規範"), (V{"GB 50016-2014", "JGJ 36-2016"}));  // traditional
    // Found by number first; a document found both ways is listed once.
    EXPECT_EQ(listed("GB 3"), (V{"GB 3-2000"}));
    EXPECT_EQ(listed("50001 建筑"), V{});  // every word must be in the title
    const auto both = library.index()->search(readQuery("50016"), 0, 10);
    EXPECT_EQ(both.total, 1u);
    // The document was found by its number, so it must not be counted among those found by title
    // as well; otherwise the page would announce more than it lists.
    EXPECT_EQ(both.byTitle, 0u);
    // What changes is indexed again: a renamed file is found by its new title.
    fs::rename(scratch.path() / "GB 3-2000 防火门.pdf", scratch.path() / "GB 3-2000 钢门.pdf");
    // Both conditions are asked together because the new title appearing is not enough: the old
    // title must have left the store too. GB 8-2000 does not disturb the second one, as its title
    // has 防火 and 门 but not 防火门 in a row.
    EXPECT_TRUE(testing::eventually(library, [&] {
        return library.index()->search(readQuery("钢门"), 0, 10).byTitle == 1 &&
               library.index()->search(readQuery("防火门"), 0, 10).total == 0;
    }));
}

// A document without a number can be reached only by its title, so this checks the whole way:
// counted in the index, found by words, and shown on the page without a gap where the number would
// stand.
TEST(LibraryTitles, DocumentsWithoutANumberAreListedAndFoundByTheirTitles) {
    const testing::TempFolder scratch("osmerin-titled");
    for (const char* name : {"建筑模数协调标准.pdf", "27.城市道路工程技术规范.pdf", "照片.jpg",
                             "GB 50016-2014 建筑设计防火规范.pdf"})
        testing::makeFile(scratch.path() / name);
    const Library library(scratch.path(), testing::lookedAtEvery(std::chrono::seconds(600)));
    const auto index = library.index();
    // Three of the four files count. The photo is skipped as no document, and the next check makes
    // sure it is reported rather than silently lost.
    ASSERT_EQ(index->size(), 3u);
    EXPECT_EQ(index->skipped(LibraryIndex::Skipped::notDocument), 1u);  // the photo
    std::string why;
    ASSERT_TRUE(index->searchable(std::chrono::seconds(10), why)) << why;
    const struct {
        const char* query;
        std::vector<std::string> titles;
    } cases[] = {
        {"模数", {"建筑模数协调标准"}},
        {"城市道路", {"城市道路工程技术规范"}},
        {"规范", {"城市道路工程技术规范", "建筑设计防火规范"}},
        {"照片", {}},
        {"GB", {"建筑设计防火规范"}},  // no number of the others matches it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> titles;
        for (const auto& document : library.index()->search(readQuery(c.query), 0, 10).shown)
            titles.push_back(document.title);
        // The files are made one after another, so their order by time is not what this test is
        // about. Sorting compares UTF-8 bytes, and the expected lists are written in that order: 城
        // before 建.
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, c.titles);
    }
    // It is listed by its title alone: no number before it.
    const auto found = library.index()->search(readQuery("模数"), 0, 10).shown;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].number, "");
    const std::string page = resultPage(
        ResultSlice{.shown = found, .total = 1, .page = 1, .byTitle = 1}, "模数", SiteFacts{});
    // The title must follow directly on the end of the opening tag: a number, or even a stray
    // blank before it, would make the search fail.
    EXPECT_NE(page.find("target=\"_blank\">建筑模数协调标准</a>"), std::string::npos) << page;
}

// Files are created out of order and partly in subfolders, so neither the order of creation nor
// the path can produce the expected listing by chance.
TEST(LibraryOrder, ListsByCodeThenNumbersAsNumbersTheNewestYearFirst) {
    const testing::TempFolder scratch("osmerin-order");
    for (const char* name :
         {"GB 10-2001.pdf", "b/GB 2-2000.pdf", "GB 1-2000.pdf", "GB 11.pdf", "a/GB 2-2010.pdf",
          "GB 1.10-2000.pdf", "GB 1.2-2000.pdf", "GB_T 1-2000.pdf", "GBZ 1-2010.pdf"})
        testing::makeFile(scratch.path() / name);
    const auto index = indexFolder(scratch.path());
    std::vector<std::string> numbers;
    for (const auto& s : index.search(readQuery("GB"), 0, 100).shown) numbers.push_back(s.number);
    // Parts compare as numbers, not as text: 1.2 comes before 1.10 and 2 before 10. Of the same
    // number the newer year leads, so 2-2010 precedes 2-2000 although the code and every other
    // number ascend.
    EXPECT_EQ(numbers, (std::vector<std::string>{"GB 1-2000", "GB 1.2-2000", "GB 1.10-2000",
                                                 "GB 2-2010", "GB 2-2000", "GB 10-2001", "GB 11",
                                                 "GB/T 1-2000", "GBZ 1-2010"}));
    // A letter class orders before the number it stands in front of.
    const testing::TempFolder trade("osmerin-order-classes");
    // Here some numbers begin with a letter. Those without one come first, so 3362 precedes B01
    // although it is larger; then the letter decides before the digits, so D21 precedes F20.
    for (const char* name : {"JTG F80-2017.pdf", "JTG D40-2011.pdf", "JTG B01-2014.pdf",
                             "JTG_T F20-2015.pdf", "JTG_T J21-01-2015.pdf", "JTG_T C21-02-2014.pdf",
                             "JTG_T D21-2014.pdf", "JTG 3362-2018.pdf"})
        testing::makeFile(trade.path() / name);
    // The vector still holds the GB listing, and the next loop only appends to it.
    numbers.clear();
    for (const auto& s : indexFolder(trade.path()).search(readQuery("JTG"), 0, 100).shown)
        numbers.push_back(s.number);
    EXPECT_EQ(numbers,
              (std::vector<std::string>{"JTG 3362-2018", "JTG B01-2014", "JTG D40-2011",
                                        "JTG F80-2017", "JTG/T C21-02-2014", "JTG/T D21-2014",
                                        "JTG/T F20-2015", "JTG/T J21-01-2015"}));
    // An empty or blank query finds nothing, rather than the whole folder.
    for (const char* query : {"", "  ", "\u3000"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(index.search(readQuery(query), 0, 100).total, 0u);
    }
}

// 3 GiB. The type is given before the shift because 3 << 30 does not fit an int.
constexpr std::uintmax_t largeSize = std::uintmax_t{3} << 30;  // sparse: takes no disk
// 2147483655, eight more than a signed 32-bit offset can hold, so a size or position cut to 32
// bits anywhere on the way would miss the mark.
constexpr std::uintmax_t markAt = (std::uintmax_t{2} << 30) + 7;

// Serves a folder of prepared files over HTTP. Google Test builds a new fixture for every test, so
// a test may add, rename or remove files without disturbing the others. Tests search as the window
// does, take a document's key from the result and ask for addresses made from it.
class ServedLibrary : public ::testing::Test {
  protected:
    // Eight of the thirteen entries become documents: seven files and the link that stays inside.
    // Two are no documents, two are hidden and one link leads outside. Tests below rely on these
    // counts, so an entry added here changes them.
    void SetUp() override {
        testing::makeFile(folder_ / "GB\uFF0FT 1.1-2020 标准化工作导则 第1部分.pdf", 12,
                          "%PDF-1.4 one");
        testing::makeFile(folder_ / "GBT 17626.2\u20132018.pdf", 3, "abc");
        testing::makeFile(folder_ / "sub" / "deeper" / "hg_t 20202-2016 管道.txt", 5, "pipes");
        // The name holds raw GB18030 bytes, so the searches, the pages and the download headers
        // all meet a name that is not UTF-8.
        testing::makeFile(folder_ / "GB 50010-2010 \xBB\xEC\xC4\xFD\xCD\xC1.doc", 2, "gb");
        testing::makeFile(folder_ / "GB 904-2000 欧元€符号.pdf", 1, "e");
        testing::makeFile(folder_ / "GB 905-2000 empty.pdf");
        testing::makeFile(folder_ / "GB 906-2000 large.pdf", largeSize, "MARK", markAt);
        testing::makeFile(folder_ / "readme.zip", 1, "r");
        testing::makeFile(folder_ / "说明.jpg", 1, "s");
        testing::makeFile(folder_ / ".GB 901-2000 hidden.pdf", 1, "h");
        testing::makeFile(folder_ / ".hidden" / "GB 901-2001 hidden too.pdf", 1, "h");
        testing::makeFile(top_ / "GB 902-2000 outside.pdf", 7, "outside");
        // A link whose target lies beside the served folder. Its own name reads as a proper
        // number, so only following the link shows that it must not be served.
        fs::create_symlink(top_ / "GB 902-2000 outside.pdf", folder_ / "GB 902-2000 link.pdf");
        fs::create_symlink(folder_ / "GBT 17626.2\u20132018.pdf", folder_ / "GB 907-2000 link.pdf");

        // Last, so that everything above is on disk before the library first reads the folder.
        served_.serve();
    }

    std::vector<ResultEntry> search(const std::string& query) const {
        return served_.search(query);
    }
    // The key of the one document a search for `query` lists.
    std::string keyOf(const std::string& query) const {
        const auto entries = search(query);
        // EXPECT rather than ASSERT, as ASSERT works only in functions that return nothing. With
        // no result an empty key is returned instead of reading past the end, and the caller's own
        // checks then fail on the address.
        EXPECT_EQ(entries.size(), 1u) << query;
        return entries.empty() ? "" : entries[0].docID;
    }
    // Asks the running site directly. `extraHeader` is put in as it stands, so it must be a
    // complete header with its closing CRLF. Empty when no answer came, which is why callers
    // assert on it before using it.
    std::optional<testing::Answer> get(const std::string& target,
                                       const std::string& extraHeader = "") const {
        return testing::get(served_.port(), target, extraHeader);
    }

    testing::ServedFolder served_{"osmerin-library"};
    // Both are references into `served_`, so it must stay declared before them.
    const fs::path& top_ = served_.top();
    const fs::path& folder_ = served_.folder();
};

TEST_F(ServedLibrary, IndexesWhatHoldsANumberAndCountsWhatDoesNot) {
    const auto index = served_.library().index();
    EXPECT_EQ(index->size(), 8u);  // the link inside counts; hidden and outside do not
    using Why = LibraryIndex::Skipped::Why;
    EXPECT_EQ(index->skipped(Why::notDocument), 2u);  // readme.zip, 说明.jpg
    // The hidden folder is one entry whatever is in it, since it is not entered; the other is the
    // hidden file beside it.
    EXPECT_EQ(index->skipped(Why::hidden), 2u);       // a file, and a folder with what it holds
    EXPECT_EQ(index->skipped(Why::outside), 1u);
    EXPECT_EQ(index->skipped(Why::unreadable), 0u);
    EXPECT_EQ(index->problem(), "");
}

TEST_F(ServedLibrary, APageNamesTheFilesNotServedAndWhy) {
    const auto answer = get("/skipped.htm");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const std::string page = decodeGB2312(answer->body);
    for (const char* shown : {"不是文献", "readme.zip", "说明.jpg", "隐藏", ".hidden",
                              ".GB 901-2000 hidden.pdf", "文件夹之外", "GB 902-2000 link.pdf"}) {
        SCOPED_TRACE(shown);
        EXPECT_NE(page.find(shown), std::string::npos) << page;
    }
    // Nor what a hidden folder holds, which is not looked at.
    EXPECT_EQ(page.find("hidden too"), std::string::npos);
    // Every page says how many are not served and links here.
    const auto home = get("/");
    ASSERT_TRUE(home);
    // The five are the two that are no documents, the two hidden and the one link that leads
    // outside.
    EXPECT_NE(decodeGB2312(home->body).find("另有 5 个文件未提供"), std::string::npos);
}

TEST_F(ServedLibrary, SearchesIgnoreCaseBlanksAndHowTheSlashIsWritten) {
    const struct {
        std::string query;
        std::vector<std::string> titles;
    } cases[] = {
        {"GBT 1.1", {"['GB/T 1.1-2020 标准化工作导则 第1部分']"}},
        {"gb/t1.1", {"['GB/T 1.1-2020 标准化工作导则 第1部分']"}},
        {"GB\uFF0FT 1.1", {"['GB/T 1.1-2020 标准化工作导则 第1部分']"}},
        {"HG/T 20202", {"['HG/T 20202-2016 管道']"}},
        {"GB 50010", {"['GB 50010-2010 混凝土']"}},
        {"GB 904", {"['GB 904-2000 欧元€符号']"}},  // € is no GB2312 character
        {"GB 901", {}},                             // hidden
        {"GB 902", {}},                             // a link that leads outside
        {"GB 907", {"['GB 907-2000 link']"}},       // a link that stays inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> titles;
        for (const auto& e : search(c.query)) {
            titles.push_back(e.title);
            // Every key has the same length, whichever document it names.
            EXPECT_EQ(e.docID.size(), 18u);
        }
        EXPECT_EQ(titles, c.titles);
    }
}

// When documents have the same number and title, the listing adds something in brackets: the
// folder where that tells them apart, the file name where two share a folder. A document that
// nothing else resembles gets no addition, as the JGJ/T one and the 条文说明 one show.
TEST(LibraryListing, DocumentsThatReadTheSameAreToldApartByFolderOrFileName) {
    // The second argument names the served folder itself; it appears as the addition for the
    // document lying directly in it.
    testing::ServedFolder served("osmerin-apart", "规范库");
    const fs::path& folder = served.folder();
    for (const char* name :
         {"JGJ 36-2016 宿舍建筑设计规范.pdf", "旧版/JGJ 36-2016 宿舍建筑设计规范.pdf",
          "新版/JGJ_T 36-2016 宿舍建筑设计规范.pdf", "新版/JGJ 36-2016 宿舍建筑设计规范.pdf",
          "新版/JGJ 36-2016_宿舍建筑设计规范.doc", "JGJ 36-2016 条文说明.pdf"})
        testing::makeFile(folder / name);
    served.serve();
    // As the window lists them.
    std::vector<std::string> titles;
    for (const auto& entry : served.search("JGJ 36-2016")) titles.push_back(entry.title);
    std::vector<std::string> expected;
    for (const char* title :
         {"JGJ 36-2016 宿舍建筑设计规范（规范库）", "JGJ 36-2016 宿舍建筑设计规范（旧版）",
          "JGJ 36-2016 宿舍建筑设计规范（JGJ 36-2016 宿舍建筑设计规范）",
          "JGJ 36-2016 宿舍建筑设计规范（JGJ 36-2016_宿舍建筑设计规范）", "JGJ 36-2016 条文说明",
          "JGJ/T 36-2016 宿舍建筑设计规范"})
        expected.push_back(std::string("['") + title + "']");
    // Only which titles appear is checked here, not their order, so both lists are sorted the same
    // way.
    std::sort(titles.begin(), titles.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titles, expected);
}

// The document's page links to /read/, which shows the file inside the browser, while /library/
// downloads it. A page number given with the result is passed on as the fragment a PDF viewer
// opens at.
TEST_F(ServedLibrary, APdfOrTextIsShownInTheBrowserAtThePageItsResultFound) {
    const std::string key = keyOf("GB/T 1.1");
    // Left without its closing quote, so that the checks below can demand either "#page=7" or the
    // quote right after the key.
    const std::string read = "href=\"/read/" + key;
    const auto found = get("/doc" + key + ".htm?page=7");
    ASSERT_TRUE(found);
    EXPECT_NE(found->body.find(read + "#page=7\""), std::string::npos) << found->body;
    // Without a page, or with one that is no number, at its start.
    for (const char* asked : {"", "?page=", "?page=x7", "?page=-1"}) {
        const auto plain = get("/doc" + key + ".htm" + asked);
        ASSERT_TRUE(plain) << asked;
        // The quote directly after the key proves that no fragment was added, so a malformed page
        // neither reaches the link nor spoils it.
        EXPECT_NE(plain->body.find(read + "\""), std::string::npos) << asked;
    }
    const auto shown = get("/read/" + key);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_EQ(shown->body, "%PDF-1.4 one");
    EXPECT_EQ(shown->header("Content-Type"), "application/pdf");
    EXPECT_TRUE(
        shown->header("Content-Disposition").starts_with("inline; filename=\"GB_T 1.1-2020.pdf\";"))
        << shown->header("Content-Disposition");
    // Tells the browser to keep to the type given and not guess another from the content, which
    // matters for a file shown within the site.
    EXPECT_EQ(shown->header("X-Content-Type-Options"), "nosniff");
    // The browser's viewer reads a large PDF in ranges.
    const auto range = get("/read/" + key, "Range: bytes=0-3\r\n");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    // Both ends of a byte range are included, so 0-3 is four bytes.
    EXPECT_EQ(range->body, "%PDF");
    // Text is shown too; a Word document only downloads.
    const auto text = get("/doc" + keyOf("HG/T 20202") + ".htm");
    ASSERT_TRUE(text);
    EXPECT_NE(text->body.find("/read/"), std::string::npos);
    const auto word = get("/doc" + keyOf("GB 50010") + ".htm");
    ASSERT_TRUE(word);
    EXPECT_EQ(word->body.find("/read/"), std::string::npos);
    EXPECT_NE(word->body.find("/library/"), std::string::npos);
}

// With the last argument set, the site sends no file content itself: it answers with an
// X-Accel-Redirect header, and nginx sends the file found under that internal address.
TEST_F(ServedLibrary, BehindNginxADownloadNamesItsFileForNginxToSend) {
    // A second server over the same library, on a port the system chooses. Keys belong to the
    // library's documents, so those that keyOf finds through the first server are valid here too.
    const SiteServer proxied(served_.library(), "127.0.0.1", 0, {}, "/library-files/");
    // Hides the fixture's own `get`, so that every request in this test goes to the second server.
    const auto get = [&](const std::string& target) {
        return testing::get(proxied.port(), target);
    };
    const struct {
        const char* query;
        const char* target;    // before the key
        const char* sentFrom;  // the file's path in the folder, as nginx reads it
        const char* type;
        const char* disposition;
    } cases[] = {
        {"HG/T 20202", "/library/",
         "/library-files/sub/deeper/hg_t%2020202-2016%20%E7%AE%A1%E9%81%93.txt", "text/plain",
         "attachment; filename=\"HG_T 20202-2016.txt\""},
        // A name in GB18030 goes as its own bytes.
        {"GB 50010", "/library/", "/library-files/GB%2050010-2010%20%BB%EC%C4%FD%CD%C1.doc",
         "application/msword", "attachment; filename=\"GB 50010-2010.doc\""},
        {"GB/T 1.1", "/read/",
         "/library-files/GB%EF%BC%8FT%201.1-2020%20%E6%A0%87%E5%87%86%E5%8C%96%E5%B7%A5%E4%BD%9C"
         "%E5%AF%BC%E5%88%99%20%E7%AC%AC1%E9%83%A8%E5%88%86.pdf",
         "application/pdf", "inline; filename=\"GB_T 1.1-2020.pdf\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto answer = get(c.target + keyOf(c.query));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        // The body must be empty, as the content comes from nginx; the type and file name still
        // have to be set here, since only the site knows them.
        EXPECT_EQ(answer->body, "");
        EXPECT_EQ(answer->header("X-Accel-Redirect"), c.sentFrom);
        EXPECT_EQ(answer->header("Content-Type"), c.type);
        EXPECT_TRUE(answer->header("Content-Disposition").starts_with(c.disposition))
            << answer->header("Content-Disposition");
    }
    // Pages are the site's own; a docID no document has names nothing.
    const auto page = get("/doc" + keyOf("GB/T 1.1") + ".htm");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header("X-Accel-Redirect"), "");
    EXPECT_NE(page->body.size(), 0u);
    const auto unknown = get("/library/12345");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    // An unknown key must not produce the header either, or nginx would be sent looking for a file
    // that the library does not list.
    EXPECT_EQ(unknown->header("X-Accel-Redirect"), "");
}

TEST_F(ServedLibrary, DownloadsHandTheBrowserTheFileItself) {
    const std::string key = keyOf("GB/T 1.1");
    const auto page = get("/goDownFiles.aspx?key=" + key);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/library/" + key), std::string::npos);

    const auto file = get("/library/" + key);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, std::string("%PDF-1.4 one"));
    EXPECT_EQ(file->header("Content-Type"), "application/pdf");
    EXPECT_EQ(file->header("Content-Length"), "12");
    EXPECT_EQ(file->header("Accept-Ranges"), "bytes");
    // Two names are sent. The plain one is ASCII, built from the number with "/" written as "_";
    // the second is the file's real name, percent-encoded as UTF-8, where the full-width solidus
    // U+FF0F becomes %EF%BC%8F. Browsers that know the second form prefer it.
    EXPECT_EQ(file->header("Content-Disposition"),
              "attachment; filename=\"GB_T 1.1-2020.pdf\"; filename*=UTF-8''"
              "GB%EF%BC%8FT%201.1-2020%20%E6%A0%87%E5%87%86%E5%8C%96%E5%B7%A5%E4%BD%9C%E5%AF%BC"
              "%E5%88%99%20%E7%AC%AC1%E9%83%A8%E5%88%86.pdf");

    const auto ascii = get("/library/" + keyOf("GBT 17626.2"));
    ASSERT_TRUE(ascii);
    EXPECT_EQ(ascii->body, "abc");
    // The en dash is the one character of the real name outside ASCII, sent as %E2%80%93; the
    // plain name has a hyphen there because it comes from the number as read.
    EXPECT_EQ(ascii->header("Content-Disposition"),
              "attachment; filename=\"GB_T 17626.2-2018.pdf\"; filename*=UTF-8''"
              "GBT%2017626.2%E2%80%932018.pdf");

    const auto empty = get("/library/" + keyOf("GB 905"));
    ASSERT_TRUE(empty);
    // An empty file is a complete answer, not a missing one.
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->header("Content-Length"), "0");
}

TEST_F(ServedLibrary, ALargeFileResumesFromARange) {
    const std::string path = "/library/" + keyOf("GB 906");
    const std::string from = std::to_string(markAt);
    // From 2147483655 to 2147483658, both included: the four bytes written as MARK.
    const auto part = get(path, "Range: bytes=" + from + "-" + std::to_string(markAt + 3) + "\r\n");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "MARK");
    EXPECT_EQ(part->header("Content-Range"),
              "bytes " + from + "-" + std::to_string(markAt + 3) + "/" + std::to_string(largeSize));

    // An open range runs to the end of the file. Starting two bytes before it gives two bytes,
    // which are zero because unwritten parts of a sparse file read as zeros.
    const auto rest = get(path, "Range: bytes=" + std::to_string(largeSize - 2) + "-\r\n");
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->status, 206);
    EXPECT_EQ(rest->body, std::string(2, '\0'));
}

// A key is looked up among the documents and never used as a path, so climbing out of the folder,
// with the slash or the dots encoded, finds nothing.
TEST_F(ServedLibrary, OnlyKnownKeysAreServed) {
    for (const char* path : {"/library/1", "/library/", "/library/..%2Freadme.txt",
                             "/library/%2e%2e/GB%20902-2000%20outside.pdf"}) {
        SCOPED_TRACE(path);
        const auto answer = get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404);
        EXPECT_EQ(answer->body.find("outside"), std::string::npos);
    }
    // One document has one address: any other spelling of its key is no
    // address, and a NUL in one is no request.
    const std::string key = keyOf("GB/T 1.1");
    // A zero or a plus in front would still parse as the same number, so the key has to be
    // compared as written. An encoded NUL is refused earlier, as a bad request.
    const std::pair<std::string, int> spellings[] = {
        {"/library/0" + key, 404},
        {"/goDownFiles.aspx?key=0" + key, 404},
        {"/library/" + key + "%00.txt", 400},
        {"/goDownFiles.aspx?key=" + key + "%00", 400},
        {"/library/+" + key, 404},
    };
    for (const auto& [path, status] : spellings) {
        SCOPED_TRACE(path);
        const auto answer = get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        // Nor is the reader redirected to the proper spelling, which would confirm that the
        // document exists under it.
        EXPECT_FALSE(answer->has("Location"));
    }
}

// Links to documents must outlive changes around them. One file is added and two are removed
// between two separate readings, so a key that depended on a position in the listing or on the
// number of files would differ.
TEST_F(ServedLibrary, KeysStayWhenOtherFilesComeAndGo) {
    const auto before = indexFolder(folder_);
    testing::makeFile(folder_ / "GB 908-2000 added.pdf", 1, "x");
    fs::remove(folder_ / "readme.zip");
    fs::remove(folder_ / "GB 905-2000 empty.pdf");
    const auto after = indexFolder(folder_);
    for (const char* query : {"GB/T 1.1", "GB 50010", "HG/T 20202", "GB 906"}) {
        SCOPED_TRACE(query);
        const auto a = before.search(readQuery(query), 0, 10).shown;
        const auto b = after.search(readQuery(query), 0, 10).shown;
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(a[0].docID, b[0].docID);
    }
}

TEST_F(ServedLibrary, FilesAddedRenamedOrRemovedShowInTheNextSearches) {
    testing::makeFile(folder_ / "sub" / "GB 909-2000 new.pdf", 1, "n");
    EXPECT_TRUE(served_.eventuallyFound("GB 909", 1));
    // The file changes its folder and its number in one step, so the search for the new number
    // must succeed and the one for the old must come up empty. Each is waited for, since the
    // library learns of the change on its own time.
    fs::rename(folder_ / "sub" / "GB 909-2000 new.pdf", folder_ / "GB 910-2000 renamed.pdf");
    EXPECT_TRUE(served_.eventuallyFound("GB 910", 1));
    EXPECT_TRUE(served_.eventuallyFound("GB 909", 0));
    fs::remove(folder_ / "GB 910-2000 renamed.pdf");
    EXPECT_TRUE(served_.eventuallyFound("GB 910", 0));
}

}  // namespace
}  // namespace osmerin::docsite
