#include "window/result_area.h"

#include <QTextDocument>
#include <QTextEdit>

namespace osmerin {

QTextEdit* makeResultArea(QWidget* parent) {
    auto* area = new QTextEdit(parent);
    area->setObjectName(QStringLiteral("entryOUT"));
    area->setAcceptRichText(false);
    area->setLineWrapMode(QTextEdit::WidgetWidth);
    area->setWordWrapMode(QTextOption::WrapAnywhere);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every search replaces the text; an undo history would only grow.
    area->document()->setUndoRedoEnabled(false);
    area->setGeometry(50, 120, 600, 350);
    return area;
}

}  // namespace osmerin
