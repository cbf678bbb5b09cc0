/*
 * Finds viewport points from the places where the caret would stand in a text area, and sends
 * mouse moves to them.
 */
#include "tests/support/pointer.h"

#include <QCoreApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

namespace osmerin::testing {
namespace {

QRect caretAt(QTextEdit* area, int position) {
    QTextCursor cursor(area->document());
    cursor.setPosition(position);
    return area->cursorRect(cursor);
}

}  // namespace

QPoint overCharacter(QTextEdit* area, int position) {
    // Carets at 10 and 18 give 14, so both must stand on the same display line.
    const QRect left = caretAt(area, position);
    const QRect right = caretAt(area, position + 1);
    return {(left.left() + right.left()) / 2, left.center().y()};
}

QPoint rightOfLine(QTextEdit* area, int position) {
    return {area->viewport()->width() - 3, caretAt(area, position).center().y()};
}

QPoint belowText(QTextEdit* area) {
    // The count includes the document's closing paragraph mark, hence one less.
    const int end = area->document()->characterCount() - 1;
    return {20, caretAt(area, end).bottom() + 8};
}

void movePointer(QTextEdit* area, QPoint point) {
    QTest::mouseMove(area->viewport(), point);
    QCoreApplication::processEvents();
}

}  // namespace osmerin::testing
