/*
 * Tests the search window through its widgets: how it is laid out, where it opens, and what a
 * search leaves in the text area. Searches go to loopback servers with prepared replies, which
 * also keep the requests they got. The tests read the area straight after the click, so they rely
 * on a search being over when the click returns. Texts are compared in full, down to spaces and
 * line feeds.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <map>
#include <mutex>
#include <utility>

#include "tests/support/loopback_server.h"
#include "tests/support/result_pages.h"
#include "window/search_window.h"
#include "window/toolkit_translation.h"

namespace osmerin {
namespace {

using testing::LoopbackServer;
using testing::resultResponse;

// The font tags mark the matched part and may split a number: the third link must be listed as "GB
// 13", with no gap.
const std::string threeResults =
    resultResponse({{"11", "<font color=\"red\">GB/T 1</font>.1-2020 标准化工作导则"},
                    {"12", "GB/T 1.2-2020 第2部分"},
                    {"13", "GB <font color=\"red\">1</font>3"}});

// Two line feeds end each entry, the last one too, which makes the empty line after it.
const QString threeListing = QStringLiteral(
    "**1**  :['GB/T 1.1-2020 标准化工作导则']   立即下载\n\n"
    "**2**  :['GB/T 1.2-2020 第2部分']   立即下载\n\n"
    "**3**  :['GB 13']   立即下载\n\n");

// The click goes straight to the button, so this also serves tests that never show the window.
void search(SearchWindow& window, const QString& name) {
    window.entry->setText(name);
    QTest::mouseClick(window.button, Qt::LeftButton);
}

TEST(SearchWindow, IsBuiltAsLaidOut) {
    // This test makes no search, so nothing has to answer at the address.
    SearchWindow window("127.0.0.1:9");
    window.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.root));

    EXPECT_EQ(window.root->windowTitle(), QStringLiteral("OsmerinV0.2版  "));
    EXPECT_EQ(window.root->size(), QSize(700, 500));
    // Holds on a screen with room for the window there; TheWindowOpensWholeWhereItFits has the
    // places for smaller ones.
    EXPECT_EQ(window.root->pos(), QPoint(1000, 500));

    struct Text {
        QLabel* label;
        QString text;
        QString family;
        int points;
    };
    const Text labels[] = {
        {window.label, QStringLiteral("请输入标准号:  "), QStringLiteral("微软雅黑"), 20},
        {window.labelend, QStringLiteral("Quenlar"), QStringLiteral("华文中宋"), 10},
        {window.mz,
         QStringLiteral("***本软件仅提供资源分享，内容均来自于网络，不提供任何技术支持，\n"
                        "所有资源在使用过程中出现的任何问题，请自行处理，本人不承担任何责任!***"),
         QStringLiteral("微软雅黑"), 8},
    };
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->text(), l.text);
        EXPECT_EQ(l.label->textFormat(), Qt::PlainText);
        EXPECT_EQ(l.label->font().family(), l.family);
        EXPECT_EQ(l.label->font().pointSize(), l.points);
    }
    EXPECT_EQ(window.button->text(), QStringLiteral("搜  索"));
    EXPECT_EQ(window.button->font().family(), QStringLiteral("华文中宋"));
    EXPECT_EQ(window.button->font().pointSize(), 16);
    EXPECT_EQ(window.entry->font().family(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(window.entry->font().pointSize(), 20);
    EXPECT_TRUE(window.entry->text().isEmpty());
    // The area is left in the application's own font, unlike the labels, the entry and the button.
    EXPECT_EQ(window.entryOUT->font(), QFont());
    EXPECT_TRUE(window.entryOUT->toPlainText().isEmpty());
    EXPECT_FALSE(window.entryOUT->isReadOnly());
    EXPECT_FALSE(window.entryOUT->acceptRichText());
    // Breaks lines at any character, which matters as both scroll bars are off and a long line
    // could not be reached otherwise.
    EXPECT_EQ(window.entryOUT->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(window.entryOUT->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window.entryOUT->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    EXPECT_EQ(window.labelend->geometry(), QRect(600, 90, 100, 20));
    EXPECT_EQ(window.mz->geometry(), QRect(100, 60, 500, 40));
    EXPECT_EQ(window.entryOUT->geometry(), QRect(50, 120, 600, 350));

    // Row 0 from the corner: natural sizes side by side, no gaps.
    QWidget* row[] = {window.label, window.entry, window.button};
    int x = 0;
    int rowHeight = 0;
    for (QWidget* w : row) {
        EXPECT_EQ(w->x(), x) << w->objectName().toStdString();
        EXPECT_EQ(w->size(), w->sizeHint()) << w->objectName().toStdString();
        x += w->width();
        rowHeight = std::max(rowHeight, w->height());
    }
    // Lower widgets are centred in the row: one 30 high in a row of 50 stands at 10.
    for (QWidget* w : row) EXPECT_EQ(w->y(), (rowHeight - w->height()) / 2);

    // No minimum size: the window shrinks as far as it is asked to.
    EXPECT_EQ(window.root->minimumSize(), QSize(0, 0));
    // Smaller than the row of widgets needs, so a layout that forced its own minimum would show up
    // here.
    window.root->resize(100, 100);
    EXPECT_EQ(window.root->size(), QSize(100, 100));

    // Created (and stacked) in this order, each findable by its name.
    QStringList names;
    // Children come in the order they were added. Only direct ones are asked for, as the text area
    // has inner widgets of its own.
    for (QWidget* w : window.root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        names << w->objectName();
    EXPECT_EQ(names, QStringList({"label", "entry", "labelend", "mz", "entryOUT", "button"}));
}

TEST(SearchWindow, RightClickMenusAreInChinese) {
    // Done before the menus are made, since their texts are translated at that moment.
    ASSERT_TRUE(installToolkitTranslation(*QCoreApplication::instance()))
        << "Qt's zh_CN translation (qt6-translations-l10n) must be installed";
    SearchWindow window("127.0.0.1:9");
    const QStringList chinese = {"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)",
                                 "粘贴(&P)", "删除",     "全选"};
    // The caller owns these menus, hence the unique_ptr.
    const std::unique_ptr<QMenu> menus[] = {
        std::unique_ptr<QMenu>(window.entry->createStandardContextMenu()),
        std::unique_ptr<QMenu>(window.entryOUT->createStandardContextMenu()),
    };
    for (const auto& menu : menus) {
        QStringList texts;
        // An action's text may carry its shortcut after a tab; only the part before the tab is
        // compared.
        for (const QAction* action : menu->actions())
            if (!action->isSeparator()) texts << action->text().section('\t', 0, 0);
        EXPECT_EQ(texts, chinese);
    }
}

TEST(Sigh, ListsEachEntryNumberedWithAnEmptyLineAfterIt) {
    LoopbackServer server(LoopbackServer::canned(threeResults));
    SearchWindow window(server.host());
    search(window, QStringLiteral("GB/T 1"));
    EXPECT_EQ(window.entryOUT->toPlainText(), threeListing);
    // Asserted, not just expected, as the next line reads the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    // The space is escaped but the slash of "GB/T" stays as it is.
    EXPECT_EQ(testing::requestTarget(server.requests()[0]), "/SearchGB/T%201Type1Page1.htm");
    EXPECT_EQ(window.entry->text(), QStringLiteral("GB/T 1"));  // kept after the search
}

TEST(Sigh, SendsTheEntryTextUnchanged) {
    LoopbackServer server(LoopbackServer::canned(threeResults));
    SearchWindow window(server.host());
    // An empty entry is searched for all the same, with nothing between "Search" and "Type1" in
    // the address.
    search(window, QString());
    search(window, QStringLiteral(" gb 1 "));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(testing::requestTarget(requests[0]), "/SearchType1Page1.htm");
    // The blanks at both ends are sent as %20: the text is not trimmed.
    EXPECT_EQ(testing::requestTarget(requests[1]), "/Search%20gb%201%20Type1Page1.htm");
}

// What happened, in order, from the window's thread and the server's.
class EventLog {
  public:
    // An event equal to the last one is dropped, so several change signals from one write count
    // once. Equal events with another between them are both kept.
    void note(const std::string& what) {
        const std::lock_guard lock(mutex_);
        if (events_.empty() || events_.back() != what) events_.push_back(what);
    }
    std::vector<std::string> taken() {
        const std::lock_guard lock(mutex_);
        // Read and emptied under one lock, so an event from the other thread cannot fall between
        // the two and be lost.
        return std::exchange(events_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Run once on each screen of tests/support/screens (ctest sets which). The
// offscreen platform draws a frame 2 pixels wide around the window.
TEST(OnScreen, TheWindowOpensWholeWhereItFits) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame makes the window 704 by 504. On 1280 by 900 it can start no further than 1280 -
    // 704 = 576 and 900 - 504 = 396; on 1280 by 800 the height leaves 296.
    const std::map<std::pair<int, int>, QPoint> expected = {
        {{1920, 1080}, {1000, 500}},  // fits where it asks to be
        {{1280, 900}, {576, 396}},    // the nearest place where it fits, frame and all
        {{1280, 800}, {576, 296}},
        {{600, 400}, {0, 0}},  // larger than the screen: from its corner
    };
    // A screen that is not in the table fails the test, so a new screen needs its line there.
    const auto at = expected.find({area.width(), area.height()});
    ASSERT_NE(at, expected.end()) << "a screen of " << area.width() << "x" << area.height();

    SearchWindow window("127.0.0.1:9");
    window.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.root));
    EXPECT_EQ(window.root->pos(), at->second);
    EXPECT_EQ(window.root->size(), QSize(700, 500));
    // On a smaller screen the frame has to stick out, so only the position and size are checked
    // there.
    if (area.width() >= 700 && area.height() >= 500) {
        EXPECT_TRUE(area.contains(window.root->frameGeometry()));
    }
}

TEST(Sigh, EmptiesTheAreaBeforeItsRequestAndLeavesOnlyTheFailureLineWhenTheRequestFails) {
    // Declared before the server and the window, so it outlives the handlers that write to it.
    EventLog log;
    LoopbackServer good([&log](int fd, const std::string&) {
        log.note("request");
        testing::sendAll(fd, threeResults);
    });
    // Promises 99 bytes and delivers one, so the reply breaks off after a good start.
    LoopbackServer broken(LoopbackServer::canned("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\nx"));

    SearchWindow window(good.host());
    // Runs at each change of the text, so it tells emptying from writing by what the area holds at
    // that moment.
    QObject::connect(window.entryOUT, &QTextEdit::textChanged, [&] {
        log.note(window.entryOUT->document()->isEmpty() ? "emptied" : "written");
    });
    search(window, QStringLiteral("GB"));
    // The first search was there to fill the area, so that the second has something to empty; its
    // events are thrown away.
    log.taken();
    search(window, QStringLiteral("GB"));
    // "emptied" before "request" shows that old results are gone while the site is still being
    // asked.
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"emptied", "request", "written"}));
    EXPECT_EQ(window.entryOUT->toPlainText(), threeListing);

    SearchWindow failing(broken.host());
    // Text from the user must go as well, leaving the failure line alone.
    failing.entryOUT->setPlainText(QStringLiteral("typed by the user"));
    search(failing, QStringLiteral("GB"));
    EXPECT_EQ(failing.entryOUT->toPlainText(),
              QStringLiteral("检索失败：与文献站 %1 的连接中断").arg(broken.host().c_str()));
    // A broken reply is not asked for again.
    EXPECT_EQ(broken.requests().size(), 1u);
}

TEST(Sigh, AFailedSearchSaysWhyInOnePlainLine) {
    // Expected to refuse the connection, which the first line below reports in brackets.
    const std::string closed = "127.0.0.1:" + std::to_string(testing::closedPort());
    // One case for each way to fail before a request is sent. Names under .invalid are reserved
    // never to resolve, so the second does not depend on the network.
    const struct {
        std::string host;
        QString line;
    } cases[] = {
        {closed, QStringLiteral("检索失败：无法连接文献站 %1（连接被拒绝）").arg(closed.c_str())},
        {"no-such-site.invalid:8000",
         QStringLiteral("检索失败：找不到文献站 no-such-site.invalid:8000（无法解析主机名）")},
    };
    for (const auto& c : cases) {
        SearchWindow failing(c.host);
        failing.root->show();
        search(failing, QStringLiteral("GB"));
        EXPECT_EQ(failing.entryOUT->toPlainText(), c.line);
        EXPECT_TRUE(failing.root->isVisible());
        // No tag, no link: the line looks and acts as plain text.
        QTextCursor cursor(failing.entryOUT->document());
        // Looks at the line's third character, as a cursor reads the format of the one before it.
        cursor.setPosition(3);
        EXPECT_FALSE(cursor.charFormat().isAnchor());
        EXPECT_FALSE(cursor.charFormat().fontUnderline());
        EXPECT_NE(cursor.charFormat().foreground().color(), QColor("blue"));
    }
}

TEST(Sigh, ANoMatchPageLeavesTheAreaEmpty) {
    LoopbackServer server(LoopbackServer::canned(resultResponse({})));
    SearchWindow window(server.host());
    // Gives the search something to clear, as an area that was empty from the start would prove
    // nothing.
    window.entryOUT->setPlainText(QStringLiteral("typed by the user"));
    search(window, QStringLiteral("nothing"));
    EXPECT_TRUE(window.entryOUT->toPlainText().isEmpty());
    // The site was asked, so the empty area comes from its answer and not from a search that never
    // ran.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(SearchWindow, ReturnInTheEntryDoesNotSearch) {
    LoopbackServer server(LoopbackServer::canned(threeResults));
    SearchWindow window(server.host());
    window.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.root));
    window.entry->setFocus();
    QTest::keyClicks(window.entry, QStringLiteral("GB"));
    QTest::keyClick(window.entry, Qt::Key_Return);
    // The keypad's key, which Qt tells apart from Return.
    QTest::keyClick(window.entry, Qt::Key_Enter);
    // The entry holds "GB" by now, so a search would have left a request here.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(window.entryOUT->toPlainText().isEmpty());
}

TEST(Sigh, WritesPageTextAsPlainText) {
    LoopbackServer server(
        LoopbackServer::canned(resultResponse({{"1", "<b>x</b> &amp; <i>y</i>"}})));
    SearchWindow window(server.host());
    search(window, QStringLiteral("x"));
    // Unlike the font tags in threeResults, these tags and the entity must show letter for letter.
    EXPECT_EQ(window.entryOUT->toPlainText(),
              QStringLiteral("**1**  :['<b>x</b> &amp; <i>y</i>']   立即下载\n\n"));
    QTextCursor cursor(window.entryOUT->document());
    // The + 1 puts the cursor behind the first "x", whose format is then read; had the area taken
    // the text as HTML, it would be bold.
    cursor.setPosition(window.entryOUT->toPlainText().indexOf('x') + 1);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(cursor.charFormat().fontItalic());
}

}  // namespace
}  // namespace osmerin
