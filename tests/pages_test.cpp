// The site's pages as people use them: true details, bounded pages with
// links to the rest, and a search form that leads to the search page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "docsite/library/catalogue.h"
#include "docsite/library/library.h"
#include "docsite/text/encodings.h"
#include "docsite/web/pages.h"
#include "site/addresses.h"
#include "site/result_page.h"
#include "site/site_access.h"
#include "site/wire_address.h"
#include "tests/support/http_exchange.h"
#include "tests/support/page_fields.h"
#include "tests/support/running_site.h"
#include "tests/support/served_folder.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {

namespace fs = std::filesystem;

// The page's text, decoded as the window decodes it.
std::string pageAt(int port, const std::string& target, int status = 200) {
    // A missing answer fails the test here and gives an empty text, so the caller's later checks
    // fail as well but nothing is dereferenced. EXPECT is used because gtest's ASSERT macros
    // return without a value and so cannot stand in a function that returns a string.
    const auto answer = testing::get(port, target);
    EXPECT_TRUE(answer.has_value()) << target;
    if (!answer) return "";
    EXPECT_EQ(answer->status, status) << target;
    return decodeGB2312(answer->body);
}

bool holds(const std::string& page, const std::string& text) {
    return page.find(text) != std::string::npos;
}

// Noon UTC on the given day: the same date in every usual time zone.
void setModified(const fs::path& file, int year, int month, int day) {
    std::tm fields{};
    // A tm counts years from 1900 and months from 0, so 2019, 3, 7 becomes 119, 2, 7.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = 12;
    // The first time is the last access, the second the last modification. timegm reads the fields
    // as UTC, where mktime would apply the machine's own zone.
    const timespec times[2] = {{timegm(&fields), 0}, {timegm(&fields), 0}};
    // ASSERT leaves only this helper when it fails; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Serves a folder of 2 + 2500 = 2502 files. The footer's count and the page counts of the JB
// search below rest on these numbers, so a file added in SetUp changes what several tests expect.
class LibraryPages : public ::testing::Test {
  protected:
    // The files and the date are put in place before serve(), so the site starts on a complete
    // folder and no test has to wait for a file to be noticed.
    void SetUp() override {
        testing::makeFile(folder_ / "GB 1-2000 一百字节.pdf", 100);
        testing::makeFile(folder_ / "GB 2-2000 半K.pdf", 1536);
        setModified(folder_ / "GB 1-2000 一百字节.pdf", 2019, 3, 7);
        // Gives JB 10000 to JB 12499, one folder down, so the searches for JB also show that files
        // in subfolders are listed.
        for (int i = 0; i < 2500; ++i)
            testing::makeFile(folder_ / "many" / ("JB " + std::to_string(10000 + i) + ".pdf"));
        served_.serve();
    }
    int port() const { return served_.port(); }

    testing::ServedFolder served_{"osmerin-pages", "团队标准"};
    // A reference into served_, initialised from it, so it has to be declared after it: members
    // are initialised in the order of their declaration.
    const fs::path& folder_ = served_.folder();
};

TEST_F(LibraryPages, ShowTheFilesRealSizeAndDateAndSayWhatTheSiteServes) {
    // The query stands in the path itself, escaped, between "/Search" and "Type1Page1.htm"; %20 is
    // the blank of "GB 1".
    const std::string page = pageAt(port(), "/SearchGB%201Type1Page1.htm");
    EXPECT_TRUE(holds(page, "大小：100 字节")) << page;
    EXPECT_TRUE(holds(page, "日期：2019-03-07")) << page;
    EXPECT_FALSE(holds(page, "示例"));
    // 1536 / 1024 = 1.5, while the 100 bytes above stay below one KB and are given in bytes.
    EXPECT_TRUE(holds(pageAt(port(), "/SearchGB%202Type1Page1.htm"), "大小：1.5 KB"));
    // The footer, on every page: the folder's name and how many it holds.
    for (const char* target : {"/", "/help.htm", "/SearchGB%201Type1Page1.htm", "/nothing"}) {
        SCOPED_TRACE(target);
        // Only "/nothing" is expected to be a 404. It is held to the same footer and search form
        // as the pages that exist.
        const std::string any =
            pageAt(port(), target, std::string(target) == "/nothing" ? 404 : 200);
        EXPECT_TRUE(holds(any, "本站提供文件夹“团队标准”中的 2502 份文献。")) << any;
        EXPECT_TRUE(holds(any, "<form")) << any;
        EXPECT_FALSE(holds(any, "测试站点"));
    }
}

TEST(ResultPage, MarksTheNumberSearchedAndWritesTitlesAsText) {
    using By = ListedDocument::FoundBy;
    // The slice is filled by hand, so no library or server takes part. Match{0, 10} covers "GB/T
    // 50016", ten characters, which is why "-2014" must stand outside the red font. The second row
    // is kin to the number searched, and the third has no number at all.
    ResultSlice slice;
    slice.shown = {
        {.docID = "100000000000000001",
         .number = "GB/T 50016-2014",
         .title = "建筑设计防火规范 <新>",
         .foundBy = By::number,
         .marked = Match{0, 10}},
        {.docID = "100000000000000002",
         .number = "GB 50016-2006",
         .title = "旧版",
         .foundBy = By::kin},
        {.docID = "100000000000000003", .number = "", .title = "防火 & 安全", .foundBy = By::title},
    };
    // The page works out the count found by number from the rest: 3 in total less 1 by title
    // leaves the 2 of the first expected text.
    slice.total = 3;
    slice.byTitle = 1;
    const std::string page = resultPage(slice, "GB/T 50016", SiteFacts{});
    // Exact markup, since the place of the tags matters: "<", ">" and "&" of a title must come out
    // as entities while the font tag stays a tag. The row without a number starts directly with
    // its title, with no blank before it, and a document whose size is not given says 未知.
    for (const char* text : {
             "按标准号找到 2 条，按标题找到 1 条。",
             "1.</span><span class=\"g2\"><a href=\"/doc100000000000000001.htm\" "
             "target=\"_blank\"><font color=\"red\">GB/T 50016</font>-2014 建筑设计防火规范 "
             "&lt;新&gt;</a>",
             "2.</span><span class=\"g2\"><a href=\"/doc100000000000000002.htm\" "
             "target=\"_blank\">GB 50016-2006 旧版</a>",
             "代号不同",
             "3.</span><span class=\"g2\"><a href=\"/doc100000000000000003.htm\" "
             "target=\"_blank\">防火 &amp; 安全</a>",
             "大小：未知",
         })
        EXPECT_TRUE(holds(page, text)) << text << "\n" << page;
}

TEST(ResultPage, APassageOfADocumentsTextMarksItsWordsAndIsOnlyText) {
    // In a passage \x01 opens a marked word and \x02 closes it. They must become <mark> tags while
    // a "<b>" from the document's own text is escaped. When changing the literals, note that a hex
    // escape swallows any hex digits after it: \x01 directly before "a" or "1" would be another
    // character.
    ResultSlice slice;
    slice.shown = {{.docID = "100000000000000001",
                    .number = "GB 50016-2014",
                    .title = "建筑设计防火规范",
                    .passage = "…水<b>的\x01溶解氧\x02应低于 \x01限值\x02",
                    .titleByOcr = true}};
    // One in total and one by text leaves 0 by number and 0 by title, and the count by text is
    // named in the summary line.
    slice.total = 1;
    slice.byText = 1;
    const std::string page = resultPage(slice, "溶解氧 限值", SiteFacts{});
    for (const char* text :
         {"按标准号找到 0 条，按标题找到 0 条，按内容找到 1 条。",
          "<p class=\"passage\">…水&lt;b&gt;的<mark>溶解氧</mark>应低于 <mark>限值</mark></p>",
          "　标题由封面扫描图识别</div>"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    // Not marked as a number found.
    EXPECT_EQ(page.find("<font color=\"red\">GB"), std::string::npos);
}

TEST(ResultPage, ARowShowsItsStatusFolderAndWordsFoundWhileTheWindowReadsItAsBefore) {
    using By = ListedDocument::FoundBy;
    ResultSlice slice;
    // The words to mark in a title. They apply to the first row, found by its title, but not to
    // the second, found by its text, though both words occur in that title too.
    slice.words = {"防火", "规范"};
    slice.shown = {
        {.docID = "1",
         .number = "GB 50016-2006",
         .title = "建筑设计防火规范 <旧>",
         .bytes = 2048,
         .foundBy = By::title,
         .status = EditionStatus::replaced,
         .path = "规范/建筑/GB 50016-2006.pdf"},
        {.docID = "2",
         .number = "GB 50016-2014",
         .title = "建筑设计防火规范",
         .foundBy = By::text,
         .passage = "…\x01防火\x02分区…",
         .passagePage = 12,
         .path = "GB 50016-2014.pdf"},
    };
    // Two in total less one by title and one by text: none by number.
    slice.total = 2;
    slice.byTitle = 1;
    slice.byText = 1;
    const std::string page = resultPage(slice, "防火 规范", SiteFacts{});
    // 2048 bytes show as 2.0 KB. The place shown is the path without the file's name, so "规范/建筑/GB
    // 50016-2006.pdf" gives "规范/建筑/", and a file directly in the served folder gives （根目录）.
    for (const char* text : {
             // Words of a title marked as the window unmarks them; the status
             // also as a badge in its colour.
             "target=\"_blank\">GB 50016-2006 建筑设计<font color=\"red\">防火</font><font "
             "color=\"red\">规范</font> &lt;旧&gt;（被代替）</a></span><span class=\"badge "
             "st-replaced\">被代替</span>",
             "<div class=\"meta\">大小：2.0 KB　位置：规范/建筑/</div>",
             "大小：未知　位置：（根目录）</div>",
             // Found by its text: the page of the passage goes with the link,
             // and its title is not marked.
             "<a href=\"/doc2.htm?page=12\" target=\"_blank\">GB 50016-2014 建筑设计防火规范</a>",
             "<p class=\"passage\">…<mark>防火</mark>分区…</p>",
         })
        EXPECT_TRUE(holds(page, text)) << text << "\n" << page;
    // Reads the page back as the window does. The font tags must drop out of the title, the
    // entities stay as written, and the badge must stay out because it stands after the link's
    // end.
    const auto entries = extractEntries(page);
    // ASSERT, since the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    // The markup's own text, as the window has always shown it.
    EXPECT_EQ(entries[0].title, "['GB 50016-2006 建筑设计防火规范 &lt;旧&gt;（被代替）']");
    EXPECT_EQ(entries[0].docID, "1");
    EXPECT_EQ(entries[1].title, "['GB 50016-2014 建筑设计防火规范']");
    // The link of this row is "/doc2.htm?page=12"; the page number must not become part of the id.
    EXPECT_EQ(entries[1].docID, "2");
}

TEST(SitePages, EachIsAPageOfTheSitesStyleWithOneHeadingAndLabelledFields) {
    SiteFacts site;
    site.folder = "标准";
    const ListedDocument document{.docID = "1", .number = "GB 1-2000", .title = "一"};
    const std::vector<CheckRow> noRows;
    // One row for each page, built once before the loop. A new page function gets a row here to be
    // held to the same rules; add it at the end, because the last check of this test picks a row
    // by its index.
    const struct {
        const char* what;
        std::string page;
    } pages[] = {
        {"home", homePage(site)},
        {"help", helpPage(site)},
        {"results", resultPage({{document}, 1}, "GB 1", site)},
        {"none found", resultPage({}, "GB 1", site)},
        {"document", downloadPage(document, nullptr, 0, site)},
        {"check", checkPage(&noRows, site)},
        {"status", statusPage(nullptr, site)},
        {"skipped", skippedPage({}, site)},
        {"unread", unreadPage({}, site)},
        {"not found", notFoundPage(site)},
        {"indexing", indexingPage(site)},
        {"problem", problemPage(site)},
        {"too long", queryTooLongPage(site)},
        {"unavailable", searchUnavailablePage("", site)},
    };
    for (const auto& [what, page] : pages) {
        SCOPED_TRACE(what);
        for (const char* text :
             {"<!DOCTYPE html>\n<html lang=\"zh-CN\">",
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
              "<link rel=\"stylesheet\" href=\"/style.css\">", "<main>",
              "<label for=\"q\">标准号或标题</label> <input type=\"search\" id=\"q\""})
            EXPECT_TRUE(holds(page, text)) << text;
        // Counts the <h1> tags, starting each search one past the last hit so that the loop moves
        // on.
        std::size_t headings = 0;
        for (auto at = page.find("<h1>"); at != std::string::npos; at = page.find("<h1>", at + 1))
            ++headings;
        EXPECT_EQ(headings, 1u);
        // No style of its own, nor anything from elsewhere.
        EXPECT_FALSE(holds(page, "<style"));
        // Red marks belong to matches, and nothing here has one: the document gives no marked
        // range and the slice no words.
        EXPECT_FALSE(holds(page, "<font color=\"red\">"));
        // No absolute address of any scheme, so links, style and images can only point back to the
        // site.
        EXPECT_FALSE(holds(page, "://"));
    }
    // Row 5 is "check", counting from 0. A row inserted before it moves this index.
    EXPECT_TRUE(holds(pages[5].page, "<label for=\"numbers\">"));
}

TEST(SitePages, SayHowFarReadingHasComeAndWhatCouldNotBeRead) {
    SiteFacts site;
    site.folder = "标准";
    site.documents = 5;
    // Two of four read: the sentence gives both numbers. Once read reaches readable, below, it
    // changes to 已读取全部 with the one number.
    site.pages = {.read = 2, .readable = 4};
    site.unread = 1;
    const std::string home = homePage(site);
    EXPECT_NE(home.find("已读取 2 / 4 份文献，其中 1 份无法读取，<a href=\"/unread.htm\">"),
              std::string::npos);
    site.pages.read = 4;
    EXPECT_NE(homePage(site).find("已读取全部 4 份文献的内容，其中 1 份无法读取，"),
              std::string::npos);
    // With nothing unread the clause about unreadable documents goes and the sentence ends after
    // 内容. The blank in "已读取 4" tells the form for a reading under way from the finished one.
    site.unread = 0;
    EXPECT_EQ(homePage(site).find("已读取 4"), std::string::npos);
    EXPECT_NE(homePage(site).find("已读取全部 4 份文献的内容。"), std::string::npos);
    // File names are free text: "<3>" must be escaped, and the line break in the second name must
    // become a blank so that the name stays on one line.
    const std::string unread =
        unreadPage({{"下载 <3>.pdf", "有密码保护"}, {"坏\n文件.pdf", "超出内存限制"}}, site);
    for (const char* text :
         {"<li>下载 &lt;3&gt;.pdf：有密码保护</li>", "<li>坏 文件.pdf：超出内存限制</li>"})
        EXPECT_NE(unread.find(text), std::string::npos) << text;
}

TEST_F(LibraryPages, ATitleFoundByItsWordsHasThemMarked) {
    // The title is 一百字节 and the words searched stand in its middle, so the mark has to open after
    // 一 and close before 节, on whole characters and not within their bytes.
    const std::string page = pageAt(port(), addresses::searchPath("百字", 1));
    EXPECT_TRUE(holds(page, "GB 1-2000 一<font color=\"red\">百字</font>节</a>")) << page;
}

TEST_F(LibraryPages, AFileRewrittenInPlaceShowsItsNewSizeWithinSeconds) {
    const fs::path file = folder_ / "GB 1-2000 一百字节.pdf";
    // Shows that the old size was listed first, without which the new size below would prove no
    // change.
    ASSERT_TRUE(holds(pageAt(port(), "/SearchGB%201Type1Page1.htm"), "大小：100 字节"));
    // Written again where it is: the same file, the folder unchanged.
    {
        // trunc empties the existing file instead of replacing it, so no entry of the folder is
        // added or removed and the folder's own modification time does not move. The change can
        // only be seen from the file itself. The block closes the stream, which writes its buffer
        // out, before the site is asked again.
        std::ofstream rewritten(file, std::ios::binary | std::ios::trunc);
        rewritten << std::string(300, 'x');
    }
    // The page is fetched again at each try, since the library notices the change in its own time.
    const bool shown = testing::eventually(served_.library(), [&] {
        return holds(pageAt(port(), "/SearchGB%201Type1Page1.htm"), "大小：300 字节");
    });
    EXPECT_TRUE(shown);
}

TEST_F(LibraryPages, ListAThousandToAPageAndLinkTheOthers) {
    // 2500 files at 1000 to a page make pages of 1000, 1000 and 500. Numbering runs on across
    // pages, so page 2 starts at 1001 and page 3 at 2001.
    const struct {
        int page;
        std::size_t entries;
        std::string first;  // the first entry's number as the page shows it
        bool previous, next;
    } cases[] = {
        {1, 1000, "1.", false, true},
        {2, 1000, "1001.", true, true},
        {3, 500, "2001.", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const std::string target = "/SearchJBType1Page" + std::to_string(c.page) + ".htm";
        const std::string page = pageAt(port(), target);
        EXPECT_EQ(extractEntries(page).size(), c.entries);
        EXPECT_TRUE(holds(page, "<span class=\"g1\">" + c.first + "</span>"));
        EXPECT_TRUE(holds(page, "共 2500 条记录 第" + std::to_string(c.page) + "页/共3页"));
        // Compares two truths: the link must be there exactly when the row says so. On page 1 it
        // would lead to page 0 and on page 3 to page 4, and neither may be offered.
        EXPECT_EQ(holds(page, "Type1Page" + std::to_string(c.page - 1) + ".htm\">上一页"),
                  c.previous);
        EXPECT_EQ(holds(page, "Type1Page" + std::to_string(c.page + 1) + ".htm\">下一页"), c.next);
    }
    // Only pages 1 to 3 exist. The numbers further down try the arithmetic: the third times a
    // thousand is 18446744073709551000, just under 2^64, and the last has 23 digits and fits no
    // 64-bit integer. A wrapped or cut value could land on a real page; the answer must be 404.
    pageAt(port(), "/SearchJBType1Page4.htm", 404);
    pageAt(port(), "/SearchJBType1Page0.htm", 404);
    pageAt(port(), "/SearchJBType1Page18446744073709551.htm", 404);  // past any page
    pageAt(port(), "/SearchJBType1Page99999999999999999999999.htm", 404);
    // A search that finds nothing still has its first page.
    EXPECT_TRUE(holds(pageAt(port(), "/SearchXYZType1Page1.htm"), "共 0 条记录"));
}

// Every byte but letters and digits as %XX, as a browser's form sends it
// (blanks as '+') or as a path segment.
std::string escapedByTest(std::string_view text, bool form) {
    // Uses none of the site's own address code, so a mistake there cannot cancel itself out in the
    // tests. For example "GB/T 1" becomes "GB%2FT+1" for a form and "GB%2FT%201" for a path, where
    // "+" would mean a plus sign.
    std::string out;
    // Room for the percent sign, two digits and the closing zero that snprintf writes.
    char hex[4];
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += c;
        } else if (form && c == ' ') {
            out += '+';
        } else {
            // The cast matters where char is signed: a byte such as E5 would otherwise reach the
            // format as a negative int and print as FFFFFFE5, of which only the first two digits
            // fit.
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

TEST_F(LibraryPages, TheFormLeadsToTheSamePageAsTheQueryItself) {
    // Several rows hold characters with a meaning in an address ("#", "?", "%", "&", "+", "/").
    // "%41" is sent as "%2541" and must be decoded once, since twice would give "A".
    // "xType1Page2.htm" looks like the end of a search address and must still be taken as part of
    // the query.
    const struct {
        std::string sent;   // the form's q, as it arrives
        std::string typed;  // what the person typed
    } cases[] = {
        {escapedByTest("JB 12", true), "JB 12"},
        {escapedByTest("GB/T 1.1", true), "GB/T 1.1"},
        {escapedByTest("国标 1", true), "国标 1"},  // UTF-8, as the form and address bar send it
        {"%B9%FA%B1%EA+1", "国标 1"},               // GB2312 from an older page
        {escapedByTest("GB#1", true), "GB#1"},
        {escapedByTest("GB?1", true), "GB?1"},
        {escapedByTest("%41", true), "%41"},
        {escapedByTest("a+b&c", true), "a+b&c"},
        {escapedByTest("xType1Page2.htm", true), "xType1Page2.htm"},
        {escapedByTest("<\"'>", true), "<\"'>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto answer = testing::get(port(), "/search?q=" + c.sent);
        ASSERT_TRUE(answer);
        // The redirect itself is looked at here; only a 303 has a Location worth following, hence
        // ASSERT.
        ASSERT_EQ(answer->status, 303);
        const std::string location = answer->header("Location");
        ASSERT_TRUE(location.starts_with("/Search")) << location;
        const std::string followed = pageAt(port(), location);
        // The page shows what was typed, and is the page of the query itself.
        EXPECT_TRUE(holds(followed, "value=\"" + htmlEscaped(c.typed) + "\"")) << followed;
        // The whole text is compared, so the page reached through the form may differ in nothing
        // from the one at the query's own address.
        EXPECT_EQ(followed,
                  pageAt(port(), "/Search" + escapedByTest(c.typed, false) + "Type1Page1.htm"));
    }
    // An empty form is redirected too instead of being answered with an error.
    const auto empty = testing::get(port(), "/search?q=");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 303);

    // A query no standard number or title comes near is refused whole, by
    // the form and by the address alike, never cut.
    const std::string huge(20000, 'G');
    EXPECT_TRUE(holds(pageAt(port(), "/search?q=" + huge, 414), "过长"));
    EXPECT_TRUE(holds(pageAt(port(), "/Search" + huge + "Type1Page1.htm", 414), "过长"));
}

TEST(SamplePages, ShowTheRealSizeOfTheSampleFileNoDateAndSaySo) {
    // The catalogue has one document to a line, its number and title parted by a tab. This one is
    // served under the key 10001.
    std::istringstream in("GB/T 1.1-2020\t标准化工作导则\n");
    const auto catalogue = readCatalogue(in);
    const testing::RunningSite site(catalogue);
    const auto file = testing::get(site.port(), "/files/10001.txt");
    ASSERT_TRUE(file);
    // The expected size is taken from the file as downloaded, so the test holds whatever the
    // sample's text is.
    const std::string size = std::to_string(file->body.size()) + " 字节";
    const std::string listing = pageAt(site.port(), "/SearchGBType1Page1.htm");
    EXPECT_TRUE(holds(listing, "<div class=\"meta\">示例文献　大小：" + size + "</div>"))
        << listing;
    const std::string own = pageAt(site.port(), "/goDownFiles.aspx?key=10001");
    EXPECT_EQ(testing::fieldText(own, "说明"), "示例文献") << own;
    EXPECT_EQ(testing::fieldText(own, "大小"), size);
    // The listing and the document's own page must both leave out the date and the place, and
    // their footer speaks of samples instead of a folder.
    for (const std::string& page : {listing, own}) {
        EXPECT_FALSE(holds(page, "日期"));
        EXPECT_FALSE(holds(page, "位置"));
        EXPECT_TRUE(holds(page, "本站提供 1 份示例标准"));
    }
}

TEST(StatusPage, NamesAThousandOfEachAtMostAndCountsTheRest) {
    // Two lists that contradict each other on each of 1002 numbers, 现行 in one and 废止 in the other,
    // which makes one note for each number.
    std::string older = "标准号,状态\n";
    std::string newer = "标准号,状态\n";
    for (int i = 1; i <= 1002; ++i) {
        older += "GB " + std::to_string(i) + "-2000,现行\n";
        newer += "GB " + std::to_string(i) + "-2000,废止\n";
    }
    const auto list = [](const char* name, std::time_t changed, const std::string& csv) {
        // The parsed rows are dereferenced unchecked, so the text passed in must be one that
        // readStatusList accepts, with its heading line.
        return std::make_shared<const ReadStatusList>(
            ReadStatusList{name, changed, *readStatusList(csv)});
    };
    // The 1 and 2 are the times the lists were changed, so "new.csv" is the later one.
    const Editions editions({}, {list("old.csv", 1, older), list("new.csv", 2, newer)});
    ASSERT_EQ(editions.notes().size(), 1002u);
    const std::string page = statusPage(&editions, SiteFacts{});
    // 1002 notes less the 1000 named leave 2, and GB 1002 is among those only counted.
    EXPECT_NE(page.find("另有 2 处未列出"), std::string::npos);
    EXPECT_EQ(page.find("「GB 1002-2000」"), std::string::npos);
}

}  // namespace
}  // namespace osmerin::docsite
