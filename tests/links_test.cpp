/*
 * Runs searches in a real SearchWindow against a loopback server and checks how the download
 * labels in the result area look, react to the pointer and open addresses. In each test a server
 * gives out prepared pages, `sigh()` fetches one and fills `entryOUT`, and the test then finds
 * labels by searching the plain text. Simulated mouse events go to the area's viewport, and the
 * addresses they open are collected by the fixture's recorder. Tests that use points on screen
 * show the window before they compute them.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include "site/site_access.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pointer.h"
#include "tests/support/result_pages.h"
#include "tests/support/url_recorder.h"
#include "window/search_window.h"

namespace osmerin {
namespace {

using testing::belowText;
using testing::LoopbackServer;
using testing::movePointer;
using testing::overCharacter;
using testing::resultResponse;
using testing::rightOfLine;

// Serves `pages` in turn, one per request.
LoopbackServer::Responder inTurn(std::vector<std::string> pages) {
    // The counter sits behind a shared pointer so that copies of the responder go on counting
    // together, and so that the const call operator can still advance it. Once the pages run out
    // the last one repeats: with two pages the third request has `*next` at 2 and gets index 1.
    // `pages` must hold at least one page, or `at` throws.
    auto next = std::make_shared<std::size_t>(0);
    return [pages = std::move(pages), next](int fd, const std::string&) {
        testing::sendAll(fd, pages.at(std::min(*next, pages.size() - 1)));
        ++*next;
    };
}

class Links : public ::testing::Test {
  protected:
    void show(SearchWindow& window) {
        window.root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.root));
    }
    QWidget* viewport(SearchWindow& window) { return window.entryOUT->viewport(); }
    // Reads the cursor of the viewport, the widget that lies under the mouse, not that of the
    // surrounding text edit.
    Qt::CursorShape pointer(SearchWindow& window) { return viewport(window)->cursor().shape(); }
    // Position of the n-th (from 0) "立即下载" in the area.
    int label(SearchWindow& window, int n) {
        // Starting at -1 makes the first search begin at index 0; each later round begins one past
        // the previous hit. `n` must be below the number of labels shown, since a failed search
        // gives -1 and a further round would start again from the top.
        int at = -1;
        for (int i = 0; i <= n; ++i)
            at = window.entryOUT->toPlainText().indexOf(QStringLiteral("立即下载"), at + 1);
        return at;
    }
    void press(SearchWindow& window, QPoint point) {
        QTest::mouseClick(viewport(window), Qt::LeftButton, {}, point);
    }

    // A member of the fixture, so it is there before a test creates its window and outlives that
    // window. gtest builds a new fixture for each test, so no addresses carry over.
    testing::UrlRecorder browser;
};

TEST_F(Links, AreBlueAndUnderlinedAndNothingElseChanges) {
    LoopbackServer server(LoopbackServer::canned(resultResponse({{"1", "A"}, {"2", "B"}})));
    SearchWindow window(server.host());
    window.sigh();
    const QString text = window.entryOUT->toPlainText();
    ASSERT_EQ(text, QStringLiteral("**1**  :['A']   立即下载\n\n**2**  :['B']   立即下载\n\n"));

    QTextCursor cursor(window.entryOUT->document());
    for (int p = 0; p < text.size(); ++p) {
        // For the line feed at 21 the cursor stands at 22, the start of a non-empty block, where
        // Qt reports the character after it instead. Both are plain text, so the expectation holds
        // either way.
        cursor.setPosition(p + 1);  // reports the character at p
        const QTextCharFormat f = cursor.charFormat();
        // The bounds include the line feed after the four characters. Here the labels start at 16
        // and 38, so the formatted ranges are 16 to 20 and 38 to 42.
        const bool inLabel = (p >= label(window, 0) && p <= label(window, 0) + 4) ||
                             (p >= label(window, 1) && p <= label(window, 1) + 4);
        EXPECT_EQ(f.fontUnderline(), inLabel) << p;
        EXPECT_EQ(f.foreground().color() == QColor(Qt::blue), inLabel) << p;
        // The brush style tells a colour that was set from one that was not, which the colour
        // alone cannot do.
        EXPECT_EQ(f.foreground().style(), inLabel ? Qt::SolidPattern : Qt::NoBrush) << p;
        EXPECT_EQ(f.background().style(), Qt::NoBrush) << p;
        EXPECT_FALSE(f.hasProperty(QTextFormat::FontFamilies)) << p;
        EXPECT_FALSE(f.hasProperty(QTextFormat::FontPointSize)) << p;
        EXPECT_FALSE(f.hasProperty(QTextFormat::FontWeight)) << p;
    }
}

TEST_F(Links, PointerShapeAndPressDependOnTheCharacterUnderThePointer) {
    // The ids 11 and 12 differ from the row numbers 1 and 2, so an address built from the row
    // number would fail the test.
    LoopbackServer server(LoopbackServer::canned(resultResponse({{"11", "A"}, {"12", "B"}})));
    SearchWindow window(server.host());
    show(window);
    window.sigh();
    QTextEdit* area = window.entryOUT;
    const QString first = QString::fromStdString(downloadAddress("11"));
    const QString second = QString::fromStdString(downloadAddress("12"));

    struct Case {
        const char* where;
        QPoint point;
        Qt::CursorShape shape;
        QStringList opens;
    };
    // The space right of a label counts as the label, as its line feed belongs to the link. Offset
    // 5 is the second line feed, which makes up the empty line and is outside it. The points stay
    // valid through the loop because plain clicks do not change the text.
    const Case cases[] = {
        {"on the first label", overCharacter(area, label(window, 0) + 1), Qt::ArrowCursor, {first}},
        {"right of the first label", rightOfLine(area, label(window, 0)), Qt::ArrowCursor, {first}},
        {"on the title", overCharacter(area, 2), Qt::IBeamCursor, {}},
        {"on the empty line below", rightOfLine(area, label(window, 0) + 5), Qt::IBeamCursor, {}},
        {"on the second label", overCharacter(area, label(window, 1)), Qt::ArrowCursor, {second}},
        {"below the last line", belowText(area), Qt::IBeamCursor, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        movePointer(window.entryOUT, c.point);
        EXPECT_EQ(pointer(window), c.shape);
        // Emptied before each press so that a case sees only what its own click opened.
        browser.opened.clear();
        press(window, c.point);
        EXPECT_EQ(browser.opened, c.opens);
    }
}

TEST_F(Links, MovingStraightFromOneLinkToTheNextEndsAsTheArrow) {
    LoopbackServer server(LoopbackServer::canned(resultResponse({{"1", "A"}, {"2", "B"}})));
    SearchWindow window(server.host());
    show(window);
    window.sigh();
    movePointer(window.entryOUT, overCharacter(window.entryOUT, label(window, 0)));
    EXPECT_EQ(pointer(window), Qt::ArrowCursor);
    movePointer(window.entryOUT, overCharacter(window.entryOUT, label(window, 1)));
    EXPECT_EQ(pointer(window), Qt::ArrowCursor);
    // Going back to plain text shows that the arrow is not simply left over from the links.
    movePointer(window.entryOUT, overCharacter(window.entryOUT, 1));
    EXPECT_EQ(pointer(window), Qt::IBeamCursor);
}

TEST_F(Links, ASecondSearchRebindsEveryVisibleLink) {
    LoopbackServer server(
        LoopbackServer::Responder(inTurn({resultResponse({{"11", "A"}, {"12", "B"}, {"13", "C"}}),
                                          resultResponse({{"21", "D"}, {"", "docs E"}})})));
    SearchWindow window(server.host());
    show(window);
    window.sigh();
    // Taken before the second search, because afterwards only two labels exist and `label(window,
    // 2)` would find none.
    const QPoint thirdLabel = overCharacter(window.entryOUT, label(window, 2));
    window.sigh();
    ASSERT_EQ(window.entryOUT->toPlainText(),
              QStringLiteral("**1**  :['D']   立即下载\n\n**2**  :['docs E']   立即下载\n\n"));

    press(window, overCharacter(window.entryOUT, label(window, 0)));
    press(window, overCharacter(window.entryOUT, label(window, 1)));
    press(window, thirdLabel);  // the old third link covers no text now
    // The row with an empty id opens `sqrdownurl` itself, and the press on the stale point adds no
    // third entry.
    EXPECT_EQ(browser.opened, QStringList({QString::fromStdString(downloadAddress("21")),
                                           QString::fromStdString(sqrdownurl)}));
}

// Only the document number is taken from a link; its scheme, host and query have no effect. The
// second link has another "doc" in its query, yet still yields 6.
TEST_F(Links, OpenOnlyOurDownloadPageWhateverThePageLinksTo) {
    LoopbackServer server(LoopbackServer::canned(testing::LoopbackServer::response(
        200,
        "<span class=\"g2\"><a href=\"javascript:alert(1)//doc5.htm\" target=\"_blank\">A</a>"
        "</span><span class=\"g2\"><a href=\"http://elsewhere.example/doc6.htm?x=doc\" "
        "target=\"_blank\">B</a></span>")));
    SearchWindow window(server.host());
    show(window);
    window.sigh();
    press(window, overCharacter(window.entryOUT, label(window, 0)));
    press(window, overCharacter(window.entryOUT, label(window, 1)));
    EXPECT_EQ(browser.opened, QStringList({QString::fromStdString(downloadAddress("5")),
                                           QString::fromStdString(downloadAddress("6"))}));
}

// Qt delivers the second press of a double-click as a separate event type, so a link has to
// respond to both kinds to open twice.
TEST_F(Links, ADoubleClickOpensTwice) {
    LoopbackServer server(LoopbackServer::canned(resultResponse({{"7", "A"}})));
    SearchWindow window(server.host());
    show(window);
    window.sigh();
    const QPoint point = overCharacter(window.entryOUT, label(window, 0) + 2);
    // As the window system delivers it: press, release, double-click, release.
    QTest::mouseClick(viewport(window), Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport(window), Qt::LeftButton, {}, point);
    const QString address = QString::fromStdString(downloadAddress("7"));
    EXPECT_EQ(browser.opened, QStringList({address, address}));
    // The press still moves the text cursor as usual.
    EXPECT_NE(window.entryOUT->textCursor().position(), 0);
}

TEST_F(Links, AfterASearchThePointerShowsWhatLiesUnderIt) {
    LoopbackServer server(LoopbackServer::Responder(
        inTurn({resultResponse({{"1", "A"}}), resultResponse({{"1", "A"}}),
                resultResponse({{"1", "A"}}), resultResponse({})})));
    SearchWindow window(server.host());
    show(window);
    window.sigh();
    // Stays usable after the text is cleared, because the third search brings back the same
    // listing and so puts the label in the same place.
    const QPoint onLabel = overCharacter(window.entryOUT, label(window, 0));
    window.sigh();  // the same listing again, pointer elsewhere
    movePointer(window.entryOUT, belowText(window.entryOUT));
    EXPECT_EQ(pointer(window), Qt::IBeamCursor);

    window.entryOUT->clear();
    movePointer(window.entryOUT, onLabel);
    EXPECT_EQ(pointer(window), Qt::IBeamCursor);  // nothing there yet
    window.sigh();
    // Lets pending events run before the shape is read; no mouse move is sent after the search, so
    // the shape has to follow the new text by itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(pointer(window), Qt::ArrowCursor);  // a new link under the resting pointer

    window.sigh();  // finds nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(pointer(window), Qt::IBeamCursor);
}

TEST_F(Links, TextInsertedBesideALabelJoinsItsLinkOnlyBetweenTwoOfItsCharacters) {
    LoopbackServer server(LoopbackServer::canned(resultResponse({{"7", "A"}})));
    const QString address = QString::fromStdString(downloadAddress("7"));
    // A label covers offsets 0 to 4, the last being its line feed. Text put in at 2 or 4 therefore
    // has link characters on both sides and joins, while at 0 or 5 it has one on one side only and
    // stays plain.
    const struct {
        const char* what;
        int offset;  // from the label's first character
        bool paste;
        bool joins;
    } cases[] = {
        {"typed inside the label", 2, false, true},
        {"typed before the label's line feed", 4, false, true},
        {"typed at the start of the empty line below", 5, false, false},
        {"typed just before the label", 0, false, false},
        {"pasted inside the label", 2, true, true},
        {"pasted at the start of the empty line below", 5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case keeps text inserted earlier from shifting the offsets; the
        // canned server answers every search with the same page.
        SearchWindow window(server.host());
        show(window);
        window.sigh();
        QTextEdit* area = window.entryOUT;
        const int at = label(window, 0) + c.offset;
        QTextCursor cursor = area->textCursor();
        cursor.setPosition(at);
        area->setTextCursor(cursor);
        area->setFocus();
        // Pasting and typing are both tried, since they reach the document by different routes and
        // either could pick up the format of its neighbours.
        if (c.paste) {
            QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
            area->paste();
        } else {
            QTest::keyClicks(area, QStringLiteral("zz"));
        }
        // Confirms that the text landed at `at`, on which the format check and the press below
        // depend.
        EXPECT_EQ(area->toPlainText().mid(at, 2), QStringLiteral("zz"));

        QTextCursor typed(area->document());
        typed.setPosition(at + 1);  // reports the first "z"
        EXPECT_EQ(typed.charFormat().fontUnderline(), c.joins);
        EXPECT_EQ(typed.charFormat().foreground().color() == QColor(Qt::blue), c.joins);
        if (!c.joins) {
            // Equality with a default format rules out any leftover property, not just underline
            // and colour.
            EXPECT_EQ(typed.charFormat(), QTextCharFormat());
        }

        browser.opened.clear();
        // Presses the first inserted "z" itself, so the link must cover the new text as well as
        // colour it.
        press(window, overCharacter(area, at));
        EXPECT_EQ(browser.opened, c.joins ? QStringList({address}) : QStringList());
    }
}

}  // namespace
}  // namespace osmerin
