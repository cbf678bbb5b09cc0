// The multi-line result area: editable plain text that wraps anywhere.
#pragma once

class QTextEdit;
class QWidget;

namespace osmerin {

QTextEdit* makeResultArea(QWidget* parent);

}  // namespace osmerin
