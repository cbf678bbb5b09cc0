/*
 * Tests the bundled document site from its catalogue lines up to the pages it serves. The first
 * tests call number matching, catalogue reading, search, encoding and escaping directly. The later
 * ones start a running site for each test and go through the program's own search address, fetch
 * and entry extraction, so that both ends are checked against each other. Download pages and files
 * are asked for with plain requests, where the status matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "docsite/library/catalogue.h"
#include "docsite/names/standard_number.h"
#include "docsite/text/encodings.h"
#include "docsite/web/pages.h"
#include "site/result_page.h"
#include "site/site_access.h"
#include "tests/support/http_exchange.h"
#include "tests/support/running_site.h"

namespace osmerin::docsite {
namespace {

TEST(Catalogue, FindsNumbersIgnoringCaseBlanksAndHowTheSlashIsWritten) {
    struct Case {
        std::string number, query;
        std::optional<std::string> matched;
    };
    // matched is the stretch of the number as written, not the query. For " t 1 " the blanks and
    // case are ignored, and the match in GB/T 1.1-2020 runs from 3 to 6, which is T 1.
    const Case cases[] = {
        {"GB/T 1.1-2020", "GB/T 1.1", "GB/T 1.1"},
        {"GB/T 1.1-2020", "gb/t1.1", "GB/T 1.1"},
        {"GB/T 1.1-2020", " t 1 ", "T 1"},
        {"GB/T 1.1-2020", "2020", "2020"},
        {"GB/T 1.1-2020", "", std::nullopt},  // an empty or blank query finds nothing
        {"GB/T 1.1-2020", " \u3000 ", std::nullopt},
        {"GB/T 1.1-2020", "GB/T 1.2", std::nullopt},
        {"JB/T 5000.1-2007", "jb", "JB"},
        {"GB/T 1.1-2020", "GBT 1.1", "GB/T 1.1"},
        {"GB/T 1.1-2020", "GB\uFF0FT 1.1", "GB/T 1.1"},
        {"GB/T 1.1-2020", "gb\u2215t\u30001.1", "GB/T 1.1"},
        // Typed with a Chinese input method: full-width throughout.
        {"GB/T 1.1-2020", "\uFF27\uFF22\uFF0F\uFF34\u3000\uFF11\uFF0E\uFF11", "GB/T 1.1"},
        {"GB 50016-2014", "GB 50016\u20142014", "GB 50016-2014"},
        // Typed as file names write numbers.
        {"GB/T 3100-1993", "GB_T 3100", "GB/T 3100"},
        {"GB 50016-2014", "gb+50016", "GB 50016"},
        {"DL/T 5178-2016", "DL.T 5178", "DL/T 5178"},
        {"ISO 9001:2015", "ISO 9001-2015", "ISO 9001:2015"},
        {"ISO 9001:2015", "iso_9001", "ISO 9001"},
        {"GB/T 50001-2017", "GB.T.50001", "GB/T 50001"},
        {"GB/T 50001-2017", "GB/T 50001 - 2017", "GB/T 50001-2017"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto match = findNumber(c.number, c.query);
        EXPECT_EQ(match.has_value(), c.matched.has_value());
        // Both are tested because a mismatch was only noted above, and reading an empty optional
        // is undefined.
        if (match && c.matched) {
            EXPECT_EQ(c.number.substr(match->from, match->to - match->from), *c.matched);
        }
    }
}

TEST(Catalogue, ReadsNumberTabTitleLines) {
    std::istringstream good("# comment\nGB 1-2000\tA\r\n\nGB 2-2001\tB\n");
    const auto catalogue = readCatalogue(good);
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue[0].docID, "10001");
    EXPECT_EQ(catalogue[1].docID, "10002");
    EXPECT_EQ(catalogue[0].title, "A");
    EXPECT_EQ(catalogue[1].number, "GB 2-2001");

    // A missing tab, an empty number and an empty title are each an error, not a skipped line.
    for (const char* bad : {"no tab here\n", "\ttitle only\n", "GB 1\t\n"}) {
        std::istringstream in(bad);
        EXPECT_THROW(readCatalogue(in), std::runtime_error) << bad;
    }
}

TEST(Catalogue, ListsKindredCodesAfterTheNumberItself) {
    // GB/T 5 stands first in the lines, so finding GB 5 ahead of it shows that kin are sorted
    // behind. JB 5 has the same digits but is no kin of GB.
    std::istringstream lines("GB/T 5-2001\tA\nGB 5-2000\tB\nJB 5-2000\tC\n");
    const auto samples = readCatalogue(lines);
    const Catalogue catalogue(samples);
    std::vector<std::string> found;
    for (const auto& sample : catalogue.search(readQuery("GB 5"), 0, 10).shown)
        found.push_back((sample.foundBy == ListedDocument::FoundBy::kin ? "~" : "") +
                        sample.number);
    EXPECT_EQ(found, (std::vector<std::string>{"GB 5-2000", "~GB/T 5-2001"}));
    // Starting at 1 passes over GB 5-2000, so paging counts exact and kindred finds as one list.
    EXPECT_EQ(catalogue.search(readQuery("GB 5"), 1, 10).shown.at(0).number, "GB/T 5-2001");
}

TEST(Catalogue, BundledStandardsAreAllWrittenInGB2312) {
    const auto catalogue = loadCatalogue(OSMERIN_CATALOGUE);
    // Without a minimum, an empty catalogue would pass the loop below unnoticed.
    EXPECT_GE(catalogue.size(), 50u);
    for (const auto& s : catalogue) {
        // A character GB2312 lacks would be encoded as a reference and not come back as itself.
        EXPECT_EQ(decodeGB2312(encodeGB2312(s.number + " " + s.title)), s.number + " " + s.title);
        EXPECT_EQ(s.title.find("doc"), std::string::npos) << s.title;
    }
    // What GB2312 lacks goes as a character reference; what is no character as '?'.
    EXPECT_EQ(encodeGB2312("A😀中€\xFF"), "A&#x1F600;\xD6\xD0&#x20AC;?");
    // Many references make a page longer than its text.
    std::string euros;
    std::string references;
    for (int i = 0; i < 200; ++i) {
        euros += "€";
        references += "&#x20AC;";
    }
    // Each 3-byte euro sign turns into 8 bytes, so 603 bytes of text become 1602.
    EXPECT_EQ(encodeGB2312(euros + "中"), references + "\xD6\xD0");
    // Markup longer than eight bytes before, between and after the text.
    EXPECT_EQ(encodeGB2312("<p class=\"g2\">中</p>\n<p>12345678中文</p>0123456789"),
              "<p class=\"g2\">\xD6\xD0</p>\n<p>12345678\xD6\xD0\xCE\xC4</p>0123456789");
}

TEST(Pages, EscapeWhatMarkupWouldRead) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"标题 GB/T 1.1", "标题 GB/T 1.1"},
        {"<&>\"'", "&lt;&amp;&gt;&quot;&#39;"},
        {"a'b & 中<文>", "a&#39;b &amp; 中&lt;文&gt;"},
    };
    for (const auto& c : cases) EXPECT_EQ(htmlEscaped(c.text), c.escaped) << c.text;
}

class ServedSite : public ::testing::Test {
  protected:
    static std::vector<ListedDocument> catalogue() {
        std::istringstream in(
            "GB/T 1.1-2020\t标准化工作导则 第1部分\n"
            "GB/T 1.2-2020\t标准化工作导则 第2部分\n"
            "GB 50010-2010\t混凝土结构设计规范\n"
            "GB 5001-2000\t<b>假</b> & 标题\n");
        return readCatalogue(in);
    }
    std::string host() const { return site_.host(); }

    // Must stay above site_, which is built from it and destroyed before it. The docIDs 10001 to
    // 10004 follow the order of the lines.
    const std::vector<ListedDocument> catalogue_ = catalogue();
    const testing::RunningSite site_{catalogue_};
};

TEST_F(ServedSite, ResultPagesGiveTheMatchingEntries) {
    struct Case {
        std::string query;
        std::vector<std::pair<std::string, std::string>> entries;  // title, docID
    };
    // gb 5001 matches the start of GB 50010 too, and both come in catalogue order. Titles keep
    // their character references, since extractEntries does not decode them.
    const Case cases[] = {
        {"GB/T 1",
         {{"['GB/T 1.1-2020 标准化工作导则 第1部分']", "10001"},
          {"['GB/T 1.2-2020 标准化工作导则 第2部分']", "10002"}}},
        {"gb 5001",
         {{"['GB 50010-2010 混凝土结构设计规范']", "10003"},
          {"['GB 5001-2000 &lt;b&gt;假&lt;/b&gt; &amp; 标题']", "10004"}}},
        {"<b>&", {}},
        {"JB", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto entries = extractEntries(fetchResultPage(searchAddress(c.query, host())));
        EXPECT_EQ(entries.size(), c.entries.size());
        // Stops at the shorter list, so a wrong count is reported without reading past an end.
        for (std::size_t i = 0; i < std::min(entries.size(), c.entries.size()); ++i) {
            EXPECT_EQ(entries[i].title, c.entries[i].first);
            EXPECT_EQ(entries[i].docID, c.entries[i].second);
        }
    }
}

TEST_F(ServedSite, EscapesWhatTheRequestCarries) {
    // wireAddress sends <, > and " percent-encoded but leaves & as typed; the page must show all
    // four escaped.
    const std::string page = fetchResultPage(searchAddress("<b>\"x\"&", host()));
    EXPECT_NE(page.find("&lt;b&gt;&quot;x&quot;&amp;"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST_F(ServedSite, DownloadPagesNameTheirDocumentAndUnknownKeysAreNotFound) {
    const auto known = testing::get(site_.port(), "/goDownFiles.aspx?key=10003");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->status, 200);
    EXPECT_NE(decodeGB2312(known->body).find("GB 50010-2010 混凝土结构设计规范"),
              std::string::npos);
    // Searched in the raw bytes, since GB2312 leaves ASCII as it is.
    EXPECT_NE(known->body.find("/files/10003.txt"), std::string::npos);

    const auto file = testing::get(site_.port(), "/files/10003.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_NE(file->body.find("GB 50010-2010"), std::string::npos);

    for (const char* path : {"/goDownFiles.aspx?key=", "/goDownFiles.aspx?key=99", "/files/99.txt",
                             "/goDownFiles.aspx", "/nothing"}) {
        SCOPED_TRACE(path);
        const auto missing = testing::get(site_.port(), path);
        EXPECT_TRUE(missing);
        if (!missing) continue;
        EXPECT_EQ(missing->status, 404);
        EXPECT_NE(decodeGB2312(missing->body).find("未找到"), std::string::npos);
    }
}

}  // namespace
}  // namespace osmerin::docsite
