/*
 * Checks how a result page becomes a list of entries, from the spans of class g2 to the title and
 * ID found in them. Pages are put together by page, span and link and go through extractEntries,
 * while forEachResultMarkup and listForm are also tested directly, since the expected titles
 * depend on the exact form of markup and quoting. Repeated and parallel parses check that one
 * parse leaves nothing behind that changes another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "site/result_page.h"
#include "site/site_access.h"

namespace osmerin {
namespace {

// The meta tag says gb2312 although the text is already decoded, as it is by the time a page is
// parsed. A parser that obeyed the tag would garble the Chinese in the cases.
std::string page(const std::string& body) {
    return "<html><head><meta charset=\"gb2312\"><title>检索</title></head><body>" + body +
           "</body></html>";
}

std::string span(const std::string& inner, const std::string& cls = "g2") {
    return "<span class=\"" + cls + "\">" + inner + "</span>";
}

// Attributes are sorted by name before titles are looked for, so href and target may come in
// either order. What matters is that target sorts last: a title attribute would follow it and hide
// the text.
std::string link(const std::string& href, const std::string& text) {
    return "<a href=\"" + href + "\" target=\"_blank\">" + text + "</a>";
}

// The title is the list form of the captures in one span, so [] means that none was found. docID
// is empty when the span has no ID.
struct Expected {
    std::string title;
    std::string docID;
};

struct ExtractCase {
    const char* what;
    std::string page;
    std::vector<Expected> entries;
};

// The number of entries is the smaller of two counts: the g2 spans and the occurrences of 'doc'.
// Three spans with two 'doc' between them list A and B; A takes a place although it has no ID
// itself, and C falls off the end.
TEST(ExtractEntries, FollowsTheResultPageRules) {
    const ExtractCase cases[] = {
        {"empty text", "", {}},
        {"no result span", page("<p>" + link("/doc1.htm", "x") + "</p>"), {}},
        {"typical entry with highlight and Chinese",
         page(span(
             link("/doc10023.htm", "<font color=\"red\">GB/T 1</font>.1-2020 标准化工作导则"))),
         {{"['GB/T 1.1-2020 标准化工作导则']", "10023"}}},
        {"listed count is the count of 'doc' when smaller",
         page(span(link("/x.htm", "A")) + span(link("/doc12.htm", "B")) +
              span(link("/doc3.htm", "C"))),
         {{"['A']", ""}, {"['B']", "12"}}},
        {"'doc' four times in two spans lists both, no more",
         page(span(link("/doc1.htm", "doc doc")) + span(link("/doc2.htm", "B"))),
         {{"['doc doc']", "1"}, {"['B']", "2"}}},
        {"class compared exactly, case included",
         page(span(link("/doc1.htm", "A"), "G2") + span(link("/doc2.htm", "B"), "x  g2")),
         {{"['B']", "2"}}},
        {"class names split at ideographic and no-break spaces",
         page(span(link("/doc1.htm", "A"), "x\u3000g2") +
              span(link("/doc2.htm", "B"), "g2\u00A0y") + span(link("/doc3.htm", "C"), "xg2")),
         {{"['A']", "1"}, {"['B']", "2"}}},
        {"target before href still gives the title",
         page(span("<a target=\"_blank\" href=\"/doc5.htm\">A</a>")),
         {{"['A']", "5"}}},
        {"an attribute sorting after target hides the title",
         page(span("<a href=\"/doc5.htm\" target=\"_blank\" title=\"t\">A</a>")),
         {{"[]", "5"}}},
        {"highlight removed from inside the title",
         page(span(link("/doc7.htm", "GB <font color=\"red\">123</font>-07"))),
         {{"['GB 123-07']", "7"}}},
        {"ampersand shows escaped",
         page(span(link("/doc1.htm", "A &amp; B & C"))),
         {{"['A &amp; B &amp; C']", "1"}}},
        {"two titled lines give two captures",
         page(span(link("/doc1.htm", "X") + "\n" + link("/doc2.htm", "Y"))),
         {{"['X', 'Y']", "12"}}},
        {"greedy within one line, to the last </a>",
         page(span(link("/doc1.htm", "X") + " " + link("/doc2.htm", "Y"))),
         {{"['X</a> <a href=\"/doc2.htm\" target=\"_blank\">Y']", "12"}}},
        {"apostrophe without double quote",
         page(span(link("/doc1.htm", "it's"))),
         {{"[\"it's\"]", "1"}}},
        {"apostrophe and double quote",
         page(span(link("/doc1.htm", "it's \"x\""))),
         {{"['it\\'s \"x\"']", "1"}}},
        {"carriage return is an ordinary character",
         page(span(link("/doc1.htm", "a\rb"))),
         {{"['a\\rb']", "1"}}},
        {"findID cases",
         page(span(link("/doc12.htm", "A") + "doc3.htm doc.htm doc123htm docs１２.htm")),
         {{"['A']", "12312"}}},
        {"full-width digits are not digits",
         page(span(link("/doc１２.htm", "A"))),
         {{"['A']", ""}}},
        {"uppercase DOC neither counts nor matches", page(span(link("/DOC12.htm", "A"))), {}},
        {"nested result spans each count and list",
         page(span("doc " + span(link("/doc4.htm", "In")))),
         {{"['In']", "4"}, {"['In']", "4"}}},
        {"page charset is not applied again",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
         "</head><body>" +
             span(link("/doc9.htm", "国标 ½")) + "</body></html>",
         {{"['国标 ½']", "9"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entries = extractEntries(c.page);
        EXPECT_EQ(entries.size(), c.entries.size());
        // A wrong count has been reported by now; the smaller size keeps the loop inside both
        // lists, so that the entries they share are still compared.
        for (std::size_t i = 0; i < std::min(entries.size(), c.entries.size()); ++i) {
            EXPECT_EQ(entries[i].index, static_cast<int>(i));
            // Capture is greedy but stays within a line: two links on two lines give two captures,
            // and on one line they give a single capture that runs to the last closing tag.
            EXPECT_EQ(entries[i].title, c.entries[i].title);
            // The digits of all matches in a span are joined. In the findID case doc12.htm,
            // doc3.htm and doc.htm give 12, 3 and nothing; doc123htm gives 12, because any
            // character may stand before htm and the 3 fills that place. Together that is 12312.
            EXPECT_EQ(entries[i].docID, c.entries[i].docID);
            // Without an ID the download address is the bare prefix.
            EXPECT_EQ(entries[i].downloadurl, sqrdownurl + c.entries[i].docID);
        }
    }
}

TEST(ExtractEntries, RepeatedParsesAgree) {
    // Broken markup leaves libxml2 holding an error from the last parse; a
    // doctype and ids give the document tables besides its tree.
    const std::string pages[] = {
        page(span("<a href=\"/doc1.htm\" target=\"_blank\">A</b></i>") + "<p><td>&bogus;"),
        "<span class=\"g2\"><a href=\"/doc2.htm\" target=\"_blank\">B<<</a></span></html></x>",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">" +
            page("<p id=\"a\">x</p>" + span(link("/doc3.htm", "C")) + "<p id=\"a\" id=\"b\">"),
    };
    // The first parse of each page is the yardstick for the later ones. Just the last page is also
    // checked against a known ID; for the others, agreement is what counts.
    std::vector<std::vector<ResultEntry>> first;
    for (const auto& p : pages) first.push_back(extractEntries(p));
    ASSERT_EQ(first[2].size(), 1u);
    EXPECT_EQ(first[2][0].docID, "3");
    // Thirty rounds over three pages parse each page ten more times, each time right after a
    // different one.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const auto again = extractEntries(pages[round % 3]);
        const auto& expected = first[round % 3];
        EXPECT_EQ(again.size(), 1u);
        EXPECT_EQ(again.size(), expected.size());
        for (std::size_t i = 0; i < std::min(again.size(), expected.size()); ++i) {
            EXPECT_EQ(again[i].title, expected[i].title);
            EXPECT_EQ(again[i].docID, expected[i].docID);
        }
    }
}

TEST(ExtractEntries, ParsesOnTwoThreadsAtOnceAgree) {
    // The writer's and the decoder's reused buffers are each thread's own.
    const std::string text = page(span(link("/doc1.htm", "A")) + span(link("/doc2.htm", "B")));
    const auto expected = extractEntries(text);
    ASSERT_EQ(expected.size(), 2u);
    // Both threads add to this counter, so it has to be atomic; text and expected are shared too,
    // but are not changed once the threads run.
    std::atomic<int> mismatches = 0;
    const auto parse = [&] {
        for (int i = 0; i < 300; ++i) {
            const auto entries = extractEntries(text);
            // The size is tested first, so that a short list counts as a mismatch instead of being
            // read past its end.
            if (entries.size() != 2 || entries[0].title != expected[0].title ||
                entries[1].docID != expected[1].docID)
                ++mismatches;
        }
    };
    // The loop runs on the new thread and on this one together, 600 parses in all. It uses local
    // variables by reference, so the join must come before they go out of scope, and before the
    // counter is read.
    std::thread other(parse);
    parse();
    other.join();
    EXPECT_EQ(mismatches, 0);
}

std::vector<std::string> resultMarkups(const std::string& text) {
    std::vector<std::string> markups;
    // Each view is copied into a string inside the callback, so the result does not depend on how
    // long the buffer behind the view lasts.
    forEachResultMarkup(text, [&markups](std::string_view m) { markups.emplace_back(m); });
    return markups;
}

// The fixed form has lower-case names, attributes sorted by name and class names with one blank
// between them. Values stand in double quotes, or in single quotes when they hold a double quote
// and no apostrophe; with both, the double quotes are escaped. Elements that can have no content
// end in a slash, while an empty i keeps its closing tag.
TEST(MarkupWriter, WritesOneFixedForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"<span CLASS=' x\t g2 ' ID=a data-z=1>t</span>",
         "<span class=\"x g2\" data-z=\"1\" id=\"a\">t</span>"},
        {"<span class=g2><br><img src=x.png><i></i></span>",
         "<span class=\"g2\"><br/><img src=\"x.png\"/><i></i></span>"},
        {"<span class=g2 title='say \"hi\"'></span>",
         "<span class=\"g2\" title='say \"hi\"'></span>"},
        {"<span class=g2 title=\"it's &quot;x&quot;\"></span>",
         "<span class=\"g2\" title=\"it's &quot;x&quot;\"></span>"},
        {"<span class=g2 title=\"a&amp;b<c>\">1 &lt; 2 &amp;&gt; &copy;&#20013;</span>",
         "<span class=\"g2\" title=\"a&amp;b&lt;c&gt;\">1 &lt; 2 &amp;&gt; ©中</span>"},
        {"<span class=g2><!-- note --></span>", "<span class=\"g2\"><!-- note --></span>"},
        {"<span class=g2><input disabled></span>",
         "<span class=\"g2\"><input disabled=\"disabled\"/></span>"},
    };
    for (const auto& [html, markup] : cases) {
        SCOPED_TRACE(html);
        // Each case has one g2 span, so one markup is expected, without the page around it.
        EXPECT_EQ(resultMarkups(page(html)), std::vector<std::string>{markup});
    }
}

// The form is the one Python prints for a list of strings. Single quotes are used unless the text
// has an apostrophe and no double quote; with both, the apostrophe is escaped.
TEST(ListForm, QuotesAndEscapesEachText) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "[]"},
        {{"GB 1", "国标"}, "['GB 1', '国标']"},
        {{"it's"}, "[\"it's\"]"},
        {{"it's \"x\""}, "['it\\'s \"x\"']"},
        {{"\"q\""}, "['\"q\"']"},
        {{"back\\slash"}, "['back\\\\slash']"},
        {{"\t\n\r"}, "['\\t\\n\\r']"},
        {{"\x01\x1f\x7f"}, "['\\x01\\x1f\\x7f']"},
        {{"a\u00A0b"}, "['a\\xa0b']"},
        {{"\u3000"}, "['\\u3000']"},
        {{"\u200B"}, "['\\u200b']"},
        {{"\u2028\u2029"}, "['\\u2028\\u2029']"},
        {{"\uE000"}, "['\\ue000']"},
        {{"\U000E0001"}, "['\\U000e0001']"},
        {{"\U0003FFFD"}, "['\\U0003fffd']"},
        {{"\u0085"}, "['\\x85']"},
        {{"中文，（）\uFFFD½"}, "['中文，（）\uFFFD½']"},
        {{"bad \xFF byte"}, "['bad \uFFFD byte']"},
    };
    for (const auto& [texts, form] : cases) EXPECT_EQ(listForm(texts), form) << form;
}

}  // namespace
}  // namespace osmerin
