#include "window/listing.h"

#include <QTextCursor>
#include <QTextEdit>

#include "window/links.h"
#include "window/text_tags.h"

namespace osmerin {

void writeListing(QTextEdit& area, TextTags& tags, const std::vector<ResultEntry>& entries) {
    QString text;
    std::vector<std::pair<int, int>> labels;
    labels.reserve(entries.size());
    for (const auto& e : entries) {
        text += QStringLiteral("**") + QString::number(e.index + 1) + QStringLiteral("**  :");
        text += QString::fromStdString(e.title) + QStringLiteral("   ");
        const auto from = static_cast<int>(text.size());
        text += QStringLiteral("立即下载\n");
        labels.emplace_back(from, static_cast<int>(text.size()));
        text += QLatin1Char('\n');
    }

    // Tags are styled before they go on the text, so each range is formatted
    // once: styling afterwards made a second format per link.
    for (const auto& e : entries) linkEntry(tags, e);

    // One edit block: the area lays out once, however many entries there are.
    const TextTags::OwnWrite own(tags);
    QTextCursor cursor(area.document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    cursor.insertText(text, QTextCharFormat());
    for (std::size_t i = 0; i < entries.size(); ++i)
        tags.add(linkTag(entries[i]), start + labels[i].first, start + labels[i].second);
    cursor.endEditBlock();
    tags.forgetTrailingTagsWithoutText();
}

void writePlainLine(QTextEdit& area, TextTags& tags, const QString& line) {
    const TextTags::OwnWrite own(tags);
    QTextCursor cursor(area.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line, QTextCharFormat());
}

}  // namespace osmerin
