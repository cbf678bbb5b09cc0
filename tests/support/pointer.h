// Pointer positions over a text area's characters, in viewport coordinates.
#pragma once

#include <QPoint>

class QTextEdit;

namespace osmerin::testing {

// The middle of the character at `position`.
QPoint overCharacter(QTextEdit* area, int position);
// Right of the display line holding `position`, near the area's edge.
QPoint rightOfLine(QTextEdit* area, int position);
// Under the last line of text.
QPoint belowText(QTextEdit* area);

// Moves the pointer to a viewport point and lets the area react to it.
void movePointer(QTextEdit* area, QPoint point);

}  // namespace osmerin::testing
