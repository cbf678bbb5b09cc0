/*
 * Tests how TextTags finds the tag under a point, reports the pointer's comings and goings, and
 * styles text. The fixture shows a small text with two tags, whose handlers write each event and
 * tag name into one list. The event tests move or click the pointer, let queued events run and
 * compare the whole list, so that a missing, extra or misplaced event fails. Tests that need
 * another text replace it and add their tags again.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QWheelEvent>
#include <functional>

#include "tests/support/pointer.h"
#include "window/text_tags.h"

namespace osmerin {
namespace {

using testing::belowText;
using testing::movePointer;
using testing::overCharacter;
using testing::rightOfLine;

class Tags : public ::testing::Test {
  protected:
    void SetUp() override {
        area.resize(300, 200);
        // "aaaa" is at 0 to 3 with its line feed at 4, "bbbb" at 5 to 8 with 9, the empty line's
        // feed at 10 and "cccc" at 11 to 14. The end given to add is not part of the range.
        area.setPlainText(QStringLiteral("aaaa\nbbbb\n\ncccc"));
        tags.add("a", 0, 5);  // "aaaa" and its line feed
        tags.add("b", 5, 9);  // "bbbb" only
        for (const QString name : {"a", "b"}) {
            for (const QString event : {"<Enter>", "<Leave>", "<Button-1>"})
                tags.bind(name, event, [this, name, event](const TagEvent& e) {
                    // The handlers hold copies of name and event, as the loop variables are gone
                    // when they run.
                    EXPECT_EQ(e.widget, &area);
                    seen << event + name;
                });
        }
        area.show();
        // A fatal failure in SetUp keeps the test's body from running, so no test sends the
        // pointer to a window that never showed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }

    // Declared before the tags that are given its address, so it is destroyed after them.
    QTextEdit area;
    TextTags tags{&area};
    QStringList seen;
};

TEST_F(Tags, TheCharacterUnderThePointerDecidesTheTag) {
    // A point past a line's end counts as the line feed there: right of "aaaa" is position 4,
    // inside 0 to 5, but right of "bbbb" is 9, where b has just ended.
    const std::pair<QPoint, std::optional<QString>> cases[] = {
        {overCharacter(&area, 0), "a"},
        {rightOfLine(&area, 0), "a"},  // the line feed carries the tag
        {overCharacter(&area, 6), "b"},
        {rightOfLine(&area, 6), std::nullopt},  // this line feed does not
        {rightOfLine(&area, 10), std::nullopt},
        {overCharacter(&area, 12), std::nullopt},
        {belowText(&area), std::nullopt},
    };
    for (const auto& [point, tag] : cases)
        EXPECT_EQ(tags.tagAt(point), tag) << point.x() << "," << point.y();
}

TEST_F(Tags, RightOfAWrappedDisplayLineIsItsLastCharacter) {
    area.setWordWrapMode(QTextOption::WordWrap);
    area.setPlainText(QStringLiteral("word ").repeated(40));
    const QTextLine firstLine = area.document()->firstBlock().layout()->lineAt(0);
    // Start plus length is one past the display line, so one less is its last character. No line
    // feed stands there, only a wrap.
    const int last = firstLine.textStart() + firstLine.textLength() - 1;
    // The text is 200 characters long; a first line of nearly all of it would leave nothing to
    // test.
    ASSERT_LT(last, 150) << "the text must wrap";
    tags.add("a", last, last + 1);
    EXPECT_EQ(tags.tagAt(rightOfLine(&area, 0)), "a");
    // The fixture had tag a here, so this also shows that the new text did not keep the old range.
    EXPECT_EQ(tags.tagAt(overCharacter(&area, 0)), std::nullopt);
}

TEST_F(Tags, EnterAndLeaveFollowThePointer) {
    movePointer(&area, overCharacter(&area, 1));
    movePointer(&area, overCharacter(&area, 2));  // same tag: nothing new
    // The list below wants a's leave before b's enter.
    movePointer(&area, overCharacter(&area, 6));  // straight to the next tag
    movePointer(&area, overCharacter(&area, 12));
    movePointer(&area, overCharacter(&area, 0));
    QTest::mouseClick(area.viewport(), Qt::LeftButton, {}, overCharacter(&area, 0));
    // No handler is bound to this button, so it must add nothing to the list.
    QTest::mouseClick(area.viewport(), Qt::RightButton, {}, overCharacter(&area, 0));
    QTest::mouseMove(area.window(), QPoint(-20, -20));  // out of the area
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, QStringList({"<Enter>a", "<Leave>a", "<Enter>b", "<Leave>b", "<Enter>a",
                                 "<Button-1>a", "<Leave>a"}));
}

TEST_F(Tags, StylesMergeIntoTheTextTheTagCoversAndIntoLaterRanges) {
    QTextCharFormat blue;
    blue.setForeground(Qt::blue);
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    tags.configure("a", blue);
    // A second style must add to the first: the text is to end up both blue and underlined.
    tags.configure("a", underlined);
    tags.configure("a", underlined);  // again: nothing is lost
    tags.add("a", 12, 14);            // "cc", after the styling

    const auto formatAt = [this](int position) {
        QTextCursor cursor(area.document());
        // A cursor's format is that of the character before it, hence the + 1.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    for (const int position : {0, 3, 12, 13}) {
        EXPECT_EQ(formatAt(position).foreground().color(), QColor(Qt::blue)) << position;
        EXPECT_TRUE(formatAt(position).fontUnderline()) << position;
    }
    // Neighbours of the styled ranges: 5 is the first "b", and 14 is the last "c", just past 12 to
    // 14.
    for (const int position : {5, 14}) {
        EXPECT_NE(formatAt(position).foreground().color(), QColor(Qt::blue)) << position;
        EXPECT_FALSE(formatAt(position).fontUnderline()) << position;
    }
}

TEST_F(Tags, ChangedTextUnderARestingPointerEntersAndLeaves) {
    // The pointer stays at this spot from here on; only the text moves.
    movePointer(&area, overCharacter(&area, 12));  // on "cccc": no tag
    seen.clear();
    QTextCursor cursor(area.document());
    // Two new lines push "bbbb" from the second row to the fourth, where "cccc" was.
    cursor.insertText(QStringLiteral("x\ny\n"));  // "bbbb" now lies under the pointer
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, QStringList({"<Enter>b"}));

    // The cursor moved along with what it inserted, so it is brought back to the top. One more
    // line then puts "aaaa" in the fourth row.
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral("z\n"));  // and then "aaaa"
    QCoreApplication::processEvents();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, QStringList({"<Enter>b", "<Leave>b", "<Enter>a", "<Leave>a"}));
}

TEST_F(Tags, IsAQObjectOfItsOwnKind) {
    // Without Q_OBJECT the class would report the name of its nearest base that has it.
    EXPECT_STREQ(tags.metaObject()->className(), "osmerin::TextTags");
    EXPECT_EQ(qobject_cast<TextTags*>(static_cast<QObject*>(&tags)), &tags);
}

TEST_F(Tags, ScrollingOrRewrappingUnderARestingPointerLeavesTheTag) {
    // "aaaa..." wraps over several display lines and carries tag a; the
    // lines after it carry none. The pointer rests on a's second display line.
    const QString tagged = QStringLiteral("a").repeated(120);
    QString text = tagged + '\n';
    for (int i = 0; i < 40; ++i) text += QStringLiteral("line %1\n").arg(i);
    const struct {
        const char* how;
        std::function<void(QTextEdit&)> move;
    } cases[] = {
        {"wheel",
         [](QTextEdit& a) {
             const QPointF at(10, 10);
             // A turn of -120 is one notch of a common wheel, towards the user, which scrolls the
             // text down.
             QWheelEvent wheel(at, a.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(a.viewport(), &wheel);
         }},
        {"keys", [](QTextEdit& a) { QTest::keyClick(&a, Qt::Key_PageDown); }},
        {"scroll bar",
         [](QTextEdit& a) {
             a.verticalScrollBar()->setValue(a.verticalScrollBar()->singleStep() * 3);
         }},
        {"resize that unwraps", [](QTextEdit& a) { a.resize(1400, 200); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        area.resize(300, 200);
        area.setPlainText(text);
        // The + 1 takes in the line feed, so the whole paragraph is tagged.
        tags.add("a", 0, tagged.size() + 1);
        QCoreApplication::processEvents();
        const QTextLine second = area.document()->firstBlock().layout()->lineAt(1);
        movePointer(&area, overCharacter(&area, second.textStart() + 1));
        EXPECT_EQ(tags.tagAt(overCharacter(&area, second.textStart() + 1)), "a");
        // Drops the enter that came with the move, so only what the case causes is compared.
        seen.clear();
        c.move(area);
        QCoreApplication::processEvents();
        EXPECT_EQ(seen, QStringList({"<Leave>a"}));
        movePointer(&area, QPoint(-20, -20));  // start the next case outside
    }
}

TEST_F(Tags, ForgettingTagsWithoutTextLeavesTheOneUnderThePointerFirst) {
    movePointer(&area, overCharacter(&area, 6));  // on "bbbb"
    area.setPlainText(QStringLiteral("aaaa\n"));  // a shorter text: only "a" again
    tags.add("a", 0, 5);
    seen.clear();
    // "b" has no text left. Its leave must come within this call, while its handlers still exist,
    // and the queued look must not report it a second time.
    tags.forgetTrailingTagsWithoutText();
    EXPECT_EQ(seen, QStringList({"<Leave>b"}));
    QCoreApplication::processEvents();  // the queued look at the new text
    EXPECT_EQ(seen, QStringList({"<Leave>b"}));

    // "a" still covers text and keeps its handlers; "b" is made anew, unbound.
    movePointer(&area, overCharacter(&area, 1));
    QTest::mouseClick(area.viewport(), Qt::LeftButton, {}, overCharacter(&area, 1));
    EXPECT_EQ(seen, QStringList({"<Leave>b", "<Enter>a", "<Button-1>a"}));
    area.setPlainText(QStringLiteral("aaaa\nbbbb"));
    tags.add("a", 0, 5);
    tags.add("b", 5, 9);
    QCoreApplication::processEvents();
    // Drops whatever the replaced text reported under the resting pointer.
    seen.clear();
    movePointer(&area, overCharacter(&area, 6));
    QTest::mouseClick(area.viewport(), Qt::LeftButton, {}, overCharacter(&area, 6));
    // The pointer is on the new "b" and has clicked it, yet nothing comes from b: its old handlers
    // went with the old tag.
    EXPECT_EQ(seen, QStringList({"<Leave>a"}));
    EXPECT_EQ(tags.tagAt(overCharacter(&area, 6)), "b");
}

}  // namespace
}  // namespace osmerin
