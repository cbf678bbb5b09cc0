/*
 * Turns an entry's tag into a link: linkEntry sets the tag's look and binds its three handlers,
 * and the listing then puts the tag on the text.
 */
#include "window/links.h"

#include <QDesktopServices>
#include <QTextEdit>
#include <QUrl>

namespace osmerin {

// Counted from 0, while the listing shows index + 1: entry **1** has tag 0.
QString linkTag(const ResultEntry& result) {
    return QString::number(result.index);
}

void linkEntry(TextTags& tags, const ResultEntry& result) {
    const QString tag = linkTag(result);
    QTextCharFormat style;
    style.setForeground(QColor(QStringLiteral("blue")));
    style.setFontUnderline(true);
    tags.configure(tag, style);
    tags.bind(tag, QStringLiteral("<Enter>"), show_hand_cursor);
    tags.bind(tag, QStringLiteral("<Leave>"), show_arrow_cursor);
    // The adaptor copies the address, so the handler does not depend on the entry staying alive.
    tags.bind(tag, QStringLiteral("<Button-1>"), handlerAdaptor(click, result.downloadurl));
}

void show_hand_cursor(const TagEvent& event) {
    event.widget->viewport()->setCursor(Qt::ArrowCursor);
}

void show_arrow_cursor(const TagEvent& event) {
    event.widget->viewport()->setCursor(Qt::IBeamCursor);
}

void click(const TagEvent&, const std::string& x) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(x)));
}

}  // namespace osmerin
