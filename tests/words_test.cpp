// The words titles are found by: the tokenizer, and the FTS5 word index that
// uses it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "docsite/names/query.h"
#include "docsite/names/word_tokens.h"
#include "docsite/store/word_index.h"

namespace osmerin::docsite {
namespace {

std::vector<std::string> texts(std::string_view text, WordPurpose purpose) {
    std::vector<std::string> out;
    for (const auto& token : wordTokens(text, purpose))
        out.push_back((token.colocated ? "=" : "") + token.text);
    return out;
}

TEST(WordTokens, HanPairsAndFoldedWords) {
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        std::string text;
        V document;
        V query;
    } cases[] = {
        {"a Han run: its pairs, each with its three, and its last character beside the last pair",
         "建筑设计", V{"建筑", "=建筑设", "筑设", "=筑设计", "设计", "=计"}, V{"建筑设", "筑设计"}},
        {"two Han characters", "防火", V{"防火", "=火"}, V{"防火"}},
        {"one Han character", "火", V{"火"}, V{"火"}},
        {"Latin words folded, digits kept whole", "ISO 9001 Quality", V{"iso", "9001", "quality"},
         V{"iso", "9001", "quality"}},
        {"full-width letters and digits", "\uFF21\uFF22\uFF23\uFF11\uFF12", V{"abc12"}, V{"abc12"}},
        {"traditional characters as simplified", "建築設計",
         V{"建筑", "=建筑设", "筑设", "=筑设计", "设计", "=计"}, V{"建筑设", "筑设计"}},
        {"Han beside Latin, punctuation between words", "GB50016建筑（2014版）",
         V{"gb50016", "建筑", "=筑", "2014", "版"}, V{"gb50016", "建筑", "2014", "版"}},
        {"dashes, dots and slashes part words", "v1.2-beta/x", V{"v1", "2", "beta", "x"},
         V{"v1", "2", "beta", "x"}},
        {"nothing to search by", " －、。 ", V{}, V{}},
        {"bytes that are no UTF-8 part words",
         "ab\xFF"
         "cd",
         V{"ab", "cd"}, V{"ab", "cd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texts(c.text, WordPurpose::document), c.document);
        EXPECT_EQ(texts(c.text, WordPurpose::query), c.query);
    }
    // Marking asks by pairs, whose places cover every character typed.
    EXPECT_EQ(texts("建筑设计", WordPurpose::marking),
              (std::vector<std::string>{"建筑", "筑设", "设计"}));
    EXPECT_EQ(texts("防火 GB", WordPurpose::marking), (std::vector<std::string>{"防火", "gb"}));
}

TEST(WordTokens, AreHandedOnOneAtATimeUntilTheTakerStops) {
    const std::string text = "建筑设计 GB 防火规范 abc";
    const auto all = wordTokens(text, WordPurpose::document);
    for (std::size_t stopAt = 1; stopAt <= all.size(); ++stopAt) {
        std::vector<std::string> taken;
        forEachWordToken(text, WordPurpose::document, [&](const WordToken& token) {
            taken.push_back(token.text);
            return taken.size() < stopAt;
        });
        ASSERT_EQ(taken.size(), stopAt);
        for (std::size_t i = 0; i < stopAt; ++i) EXPECT_EQ(taken[i], all[i].text) << i;
    }
}

TEST(WordTokens, SayWhereInTheTextEachStood) {
    // Full-width letters are three bytes each; the pair spans both characters.
    const std::string text = "\uFF21\uFF22 防火";
    const auto tokens = wordTokens(text, WordPurpose::document);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(text.substr(tokens[0].from, tokens[0].to - tokens[0].from), "\uFF21\uFF22");
    EXPECT_EQ(text.substr(tokens[1].from, tokens[1].to - tokens[1].from), "防火");
    EXPECT_EQ(text.substr(tokens[2].from, tokens[2].to - tokens[2].from), "火");
}

class WordIndex : public ::testing::Test {
  protected:
    void SetUp() override {
        sqlite3* opened = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &opened), SQLITE_OK);
        db_.reset(opened);
        ASSERT_TRUE(registerWordIndex(db_.get()));
        exec("CREATE VIRTUAL TABLE titles USING fts5(title, tokenize = 'osmerin_words')");
        for (const char* title :
             {"建筑设计防火规范", "混凝土结构设计规范", "Quality management systems", "防火ABC",
              "建筑 设计说明", "火", "交通运输部关于印发《公路“十四五”发展规划》的通知"})
            exec(std::string("INSERT INTO titles VALUES ('") + title + "')");
    }
    void exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_.get());
    }
    // The titles a typed query finds, in the order they were added; -1 when
    // the query failed.
    // `leading`: only those the function says begin with the first word.
    std::vector<std::string> found(std::string_view typed, bool leading = false) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_.get(),
                           "SELECT title, osmerin_leads(titles) FROM titles WHERE titles MATCH ?1 "
                           "ORDER BY rowid",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, readQuery(typed).match.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::string> titles;
        int status;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW)
            if (!leading || sqlite3_column_int(statement, 1) == 1)
                titles.emplace_back(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        if (status != SQLITE_DONE) return {"-1"};
        return titles;
    }

    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

TEST_F(WordIndex, FindsTitlesByWordsAsPeopleTypeThem) {
    using V = std::vector<std::string>;
    const struct {
        const char* typed;
        V titles;
    } cases[] = {
        {"防火", V{"建筑设计防火规范", "防火ABC"}},
        {"设计", V{"建筑设计防火规范", "混凝土结构设计规范", "建筑 设计说明"}},
        {"设计防火", V{"建筑设计防火规范"}},
        {"建筑设计", V{"建筑设计防火规范"}},    // not 建筑 and 设计 apart
        {"设计规范", V{"混凝土结构设计规范"}},  // not 设计 and 规范 apart
        {"防火规范", V{"建筑设计防火规范"}},    // at the end of the run
        {"土结构设", V{"混凝土结构设计规范"}},
        {"建筑 设计", V{"建筑设计防火规范", "建筑 设计说明"}},
        {"火", V{"建筑设计防火规范", "防火ABC", "火"}},  // a lone character, anywhere
        {"范", V{"建筑设计防火规范", "混凝土结构设计规范"}},
        {"建築設計", V{"建筑设计防火规范"}},
        {"ＱＵＡＬＩＴＹ", V{"Quality management systems"}},
        {"quality  systems", V{"Quality management systems"}},
        {"防火abc", V{"防火ABC"}},
        {"防火　规范", V{"建筑设计防火规范"}},  // an ideographic space between words
        {"钢结构", V{}},
        // A pasted title: its punctuation separates words, as in the title.
        {"交通运输部关于印发《公路“十四五”发展规划》的通知",
         V{"交通运输部关于印发《公路“十四五”发展规划》的通知"}},
        {"公路“十四五”发展规划", V{"交通运输部关于印发《公路“十四五”发展规划》的通知"}},
        {"《建筑设计防火规范》", V{"建筑设计防火规范"}},
        {"建筑设计，防火规范（2018年版）", V{}},
        // Query syntax is text like any other.
        {"\"", V{}},
        {"a\" OR \"b", V{}},
        {"NEAR(防火 规范)", V{}},
        {"*", V{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (readQuery(c.typed).match.empty()) {
            EXPECT_TRUE(c.titles.empty());
            continue;
        }
        EXPECT_EQ(found(c.typed), c.titles) << readQuery(c.typed).match;
    }
    // Where the first word must begin the title.
    const struct {
        const char* typed;
        V titles;
    } leading[] = {
        {"建筑", V{"建筑设计防火规范", "建筑 设计说明"}},
        {"设计", V{}},
        {"建筑 规范", V{"建筑设计防火规范"}},
        {"规范 建筑", V{}},
        {"建筑设计", V{"建筑设计防火规范"}},
        {"筑设计", V{}},
        // A lone character: also the second of a title's first two (the
        // last of a run stands beside its last pair).
        {"火", V{"防火ABC", "火"}},
        {"quality", V{"Quality management systems"}},
    };
    for (const auto& c : leading) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(found(c.typed, true), c.titles) << readQuery(c.typed).match;
    }
    // NUL and bytes that are no UTF-8 end no query early and break none.
    EXPECT_EQ(found(std::string("\xAB\0 quality", 10)), V{"Quality management systems"});
    EXPECT_EQ(found(std::string("qual\0ity", 8)), V{});
}

TEST(TypedPassage, MarksWhereTheWordsStandAsTypedAroundTheFirst) {
    const std::string text =
        std::string(40, 'x') + "锅炉给水的溶解氧应低于限值，溶解氧" + std::string(90, 'y');
    const struct {
        const char* what;
        std::string typed;
        std::string passage;
    } cases[] = {
        {"one word, each place marked, cut at characters with marks of the cut", "溶解氧",
         "…" + std::string(19, 'x') + "锅炉给水的\x01溶解氧\x02应低于限值，\x01溶解氧\x02" +
             std::string(44, 'y') + "…"},
        {"two words, the window from the first place of either", "限值 锅炉",
         "…" + std::string(24, 'x') + "\x01锅炉\x02给水的溶解氧应低于\x01限值\x02，溶解氧" +
             std::string(39, 'y') + "…"},
        {"a word found only as folded: none here", "鍋爐", ""},
        {"no word", " ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typedPassage(text, readQuery(c.typed).words).text, c.passage) << c.what;
    EXPECT_EQ(typedPassage("限值。", {"限值"}).text, "\x01限值\x02。");
    // The page a passage stands on, where pages end in form feeds.
    for (const auto& [pages, page] :
         {std::pair{"限值。", 0}, std::pair{"甲\f乙\f丙限值\f", 3}, std::pair{"限值\f", 1}})
        EXPECT_EQ(typedPassage(pages, {"限值"}).page, std::size_t(page)) << pages;
}

}  // namespace
}  // namespace osmerin::docsite
