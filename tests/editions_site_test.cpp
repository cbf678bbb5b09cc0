// Editions and their status as the site shows them, from a folder with a
// status list beside its documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "docsite/text/encodings.h"
#include "tests/support/http_exchange.h"
#include "tests/support/page_fields.h"
#include "tests/support/served_folder.h"

namespace osmerin::docsite {
namespace {

namespace fs = std::filesystem;

// As the national catalogue's export is saved by Excel: UTF-8 with its mark.
constexpr const char* statusList =
    "\xEF\xBB\xBF标准号,标准名称,状态,代替,被代替,发布日期,实施日期,废止日期\r\n"
    "GB 50016-2014,建筑设计防火规范,现行,\"GB 50016-2006, GB 50045-95\",,2014-08-27,"
    "2015-05-01,\r\n"
    "GB 50045-95,,废止,,GB 50016-2014,,,2015-05-01\r\n"
    "GB 9-2000,坏行,,,,2023-13-45,,\r\n";

// Serves a folder with four documents and a status list, and looks up the docIDs by number before
// each test. Besides a row with a bad date, the list has rows for GB 50016-2014 and GB 50045-95.
// What is known of GB 50016-2006 comes from the 代替 column of the 2014 row, and JGJ 3-2010 stays
// unknown.
class EditionsOnTheSite : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"GB 50016-2006 建筑设计防火规范.pdf", "GB 50016-2014 建筑设计防火规范.pdf",
              "GB 50045-95 高层民用建筑设计防火规范.pdf",
              "JGJ 3-2010 高层建筑混凝土结构技术规程.pdf"})
            testing::makeFile(served_.folder() / name, 10, "x");
        fs::create_directories(served_.folder() / "lists");
        write("lists/状态表.csv", statusList);
        write("data.csv", "a,b\n1,2\n");
        served_.serve();
        // Waits for both editions, as the searches below need a library that has read the folder.
        // An ASSERT that fails in SetUp keeps the test body from running.
        ASSERT_TRUE(served_.eventuallyFound("GB 50016", 2));
        for (const char* code : {"GB", "JGJ"})
            for (const auto& entry : served_.search(code)) {
                // The window's list form: ['GB 50016-2006 title']
                const std::string title = entry.title.substr(2);
                // Cuts the title at its second blank: in GB 50016-2006 建筑设计防火规范 the blanks are at
                // 2 and 13, so the first 13 bytes are the key.
                docIDs_[title.substr(0, title.find(' ', title.find(' ') + 1))] = entry.docID;
            }
    }
    void write(const std::string& name, const std::string& text) {
        // The unnamed stream is closed at the end of the statement, so the text is written out
        // before the next step. Opening it empties an existing file, and binary mode keeps line
        // ends as given.
        std::ofstream(served_.folder() / name, std::ios::binary) << text;
    }
    std::string page(const std::string& target) const {
        const auto answer = testing::get(served_.port(), target);
        // An answer other than 200 becomes empty text, so a test that something is absent needs
        // one beside it that something is there.
        return answer && answer->status == 200 ? gb18030Text(answer->body) : "";
    }
    // As the window lists it.
    std::string titleOf(const std::string& number) const {
        for (const auto& entry : served_.search(number)) return entry.title;
        return "";
    }

    testing::ServedFolder served_{"osmerin-editions"};
    std::map<std::string, std::string> docIDs_;  // by number
};

TEST_F(EditionsOnTheSite, ListingsEndWithTheStatusWhereItIsKnown) {
    EXPECT_EQ(titleOf("GB 50016-2006"), "['GB 50016-2006 建筑设计防火规范（被代替）']");
    EXPECT_EQ(titleOf("GB 50016-2014"), "['GB 50016-2014 建筑设计防火规范（现行）']");
    // The list also names a successor for this one, but the status in its own row goes first.
    EXPECT_EQ(titleOf("GB 50045"), "['GB 50045-95 高层民用建筑设计防火规范（废止）']");
    EXPECT_EQ(titleOf("JGJ 3"), "['JGJ 3-2010 高层建筑混凝土结构技术规程']");
}

TEST_F(EditionsOnTheSite, TheDownloadPageNamesEachFieldAndLinksTheEditionsHeld) {
    const std::string link2014 =
        "<a href=\"/doc" + docIDs_["GB 50016-2014"] + ".htm\">GB 50016-2014</a>";
    const std::string old = page("/doc" + docIDs_["GB 50016-2006"] + ".htm");
    EXPECT_EQ(testing::fieldText(old, "状态"), "被代替") << old;
    EXPECT_NE(old.find("<dt>被代替</dt><dd>" + link2014 + "</dd>"), std::string::npos) << old;
    const std::string current = page("/doc" + docIDs_["GB 50016-2014"] + ".htm");
    EXPECT_EQ(testing::fieldText(current, "状态"), "现行") << current;
    EXPECT_EQ(testing::fieldText(current, "发布日期"), "2014-08-27");
    EXPECT_EQ(testing::fieldText(current, "实施日期"), "2015-05-01");
    EXPECT_EQ(testing::fieldText(current, "代替"), "GB 50016-2006，GB 50045-95");
    EXPECT_NE(
        current.find("<dt>代替</dt><dd><a href=\"/doc" + docIDs_["GB 50016-2006"] + ".htm\">"),
        std::string::npos)
        << current;
    const std::string unknown = page("/doc" + docIDs_["JGJ 3-2010"] + ".htm");
    EXPECT_EQ(testing::fieldText(unknown, "状态"), "状态未知") << unknown;
}

TEST_F(EditionsOnTheSite, TheListIsNamedWithItsRowsAndNeverServedOrSkipped) {
    const std::string status = page("/status.htm");
    EXPECT_NE(status.find("lists/状态表.csv：读出 2 个标准号"), std::string::npos) << status;
    EXPECT_NE(status.find("第 4 行：发布日期「2023-13-45」不是日期"), std::string::npos);
    const std::string skipped = page("/skipped.htm");
    EXPECT_NE(skipped.find("data.csv"), std::string::npos);
    EXPECT_EQ(skipped.find("状态表"), std::string::npos) << skipped;
    EXPECT_TRUE(served_.search("状态表").empty());
}

TEST_F(EditionsOnTheSite, AChangedListIsReadAgain) {
    write("lists/状态表.csv", "标准号,状态\nGB 50045-95,现行\n");
    EXPECT_TRUE(testing::eventually(served_.library(), [&] {
        return titleOf("GB 50045") == "['GB 50045-95 高层民用建筑设计防火规范（现行）']";
    }));
    // The new list has no row for this number, so its old status must go: a changed list replaces
    // the former one, and nothing is merged.
    EXPECT_EQ(titleOf("GB 50016-2014"), "['GB 50016-2014 建筑设计防火规范']");
}

// A form as a browser posts it, on a connection closed after the answer
// unless it is to `stay`.
std::string posted(const std::string& target, const std::string& body,
                   const std::string& type = "application/x-www-form-urlencoded",
                   bool stay = false) {
    // Content-Length counts bytes, not characters, so the server finds where the next request on a
    // kept connection begins.
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\n" + (stay ? "" : "Connection: close\r\n") +
           "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST_F(EditionsOnTheSite, ACheckOfAListSaysOfEachLineWhatIsInForceAndWhatTheLibraryHolds) {
    // Typed and pasted: a number, one without its year, a line of a
    // document's references, a line without a number, a number not held.
    const std::string lines =
        "GB 50045-95\nGB 50016\n\nGB/T 228.1 金属材料 拉伸试验\n见附录 A\nJGJ 3-2010\n";
    std::string form = "numbers=";
    // Escapes every byte, ASCII too. The byte must be unsigned: 0xE8 as a negative char would
    // print as FFFFFFE8 and be cut to fit escaped, which has room for the percent sign, two digits
    // and the terminating null.
    for (const unsigned char c : lines) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        form += escaped;
    }
    // Two requests go out on one connection, and the second asks to close it, which ends the
    // exchange. The answers come back in the order asked.
    const auto answers = testing::parseAnswers(testing::exchange(
        served_.port(), posted("/check.csv", form, "application/x-www-form-urlencoded", true) +
                            posted("/check.htm", form)));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].header("Content-Type"), "text/csv; charset=utf-8");
    const std::string link2014 = "/doc" + docIDs_["GB 50016-2014"] + ".htm";
    // The empty line gives no row. GB 50016 without a year is read as its 2014 edition. The last
    // column is 是 where the newest edition held is in force, 否 for JGJ 3-2010 with its unknown
    // status, and 无 for GB/T 228.1, of which nothing is held.
    EXPECT_EQ(answers[0].body,
              "\xEF\xBB\xBF输入,标准号,状态,代替它的标准,库中最新版本,是否现行\r\n"
              "GB 50045-95,GB 50045-95,废止,GB 50016-2014,GB 50016-2014,是\r\n"
              "GB 50016,GB 50016-2014,现行,,GB 50016-2014,是\r\n"
              "GB/T 228.1 金属材料 拉伸试验,GB/T 228.1,状态未知,,,无\r\n"
              "见附录 A,,不是标准号,,,\r\n"
              "JGJ 3-2010,JGJ 3-2010,状态未知,,JGJ 3-2010,否\r\n");
    ASSERT_EQ(answers[1].status, 200);
    const std::string table = gb18030Text(answers[1].body);
    EXPECT_NE(table.find("<td><a href=\"" + link2014 + "\">GB 50016-2014</a></td><td>是</td>"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("<td>不是标准号</td>"), std::string::npos);
}

TEST_F(EditionsOnTheSite, OnlyTheCheckTakesAFormAndOnlyOneOfItsSize) {
    // The large form has 8 + 65,536 = 65,544 bytes. A GET is refused for /check.csv, whose table
    // needs a form to answer, but not for /check.htm.
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a form too large", posted("/check.htm", "numbers=" + std::string(64 * 1024, 'G')), 413},
        {"not a form", posted("/check.htm", "{}", "application/json"), 415},
        {"a form elsewhere", posted("/status.htm", "numbers=GB"), 405},
        {"the table asked for without a form",
         "GET /check.csv HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
        {"the form page", "GET /check.htm HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answers = testing::parseAnswers(testing::exchange(served_.port(), c.request));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, c.status);
    }
}

}  // namespace
}  // namespace osmerin::docsite
