#include "window/text_tags.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace osmerin {
namespace {

constexpr int tagProperty = QTextFormat::UserProperty + 1;

}  // namespace

TextTags::TextTags(QTextEdit* area) : QObject(area), area_(area) {
    area_->viewport()->setMouseTracking(true);
    area_->viewport()->installEventFilter(this);
    connect(area_->document(), &QTextDocument::contentsChange, this, [this] {
        if (area_->document()->isEmpty()) ranges_.clear();
        // The text under a resting pointer may have changed; look once the
        // current edit is over.
        if (!recheckPending_ && pointer_) {
            recheckPending_ = true;
            QMetaObject::invokeMethod(this, &TextTags::recheckPointer, Qt::QueuedConnection);
        }
    });
}

void TextTags::add(const QString& name, int from, int to) {
    QTextCharFormat format = styles_.value(name);
    format.setProperty(tagProperty, name);
    QTextCursor cursor(area_->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
    ranges_[name].append({from, to});
}

void TextTags::configure(const QString& name, const QTextCharFormat& style) {
    styles_[name].merge(style);
    QTextCursor cursor(area_->document());
    for (const auto& [from, to] : ranges_.value(name)) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(style);
    }
}

void TextTags::bind(const QString& name, const QString& event, TagHandler handler) {
    bindings_[name][event] = std::move(handler);
}

std::optional<QString> TextTags::tagOfCharacter(const QTextBlock& block, int offset) const {
    QTextCharFormat format;
    if (offset == block.length() - 1) {
        // A block's line feed: its format is the one the next block keeps.
        format = block.next().charFormat();
    } else {
        // A cursor inside a block reports the format of the character before it.
        QTextCursor cursor(area_->document());
        cursor.setPosition(block.position() + offset + 1);
        format = cursor.charFormat();
    }
    const QVariant tag = format.property(tagProperty);
    if (!tag.isValid()) return std::nullopt;
    return tag.toString();
}

std::optional<QString> TextTags::tagAt(QPoint viewportPoint) const {
    QTextDocument* document = area_->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const QPointF point(viewportPoint.x() + area_->horizontalScrollBar()->value(),
                        viewportPoint.y() + area_->verticalScrollBar()->value());

    const QTextBlock last = document->lastBlock();
    const QRectF lastRect = layout->blockBoundingRect(last);
    const QTextLayout* lastLayout = last.layout();
    if (lastLayout->lineCount() == 0 ||
        point.y() >=
            lastRect.top() + lastLayout->lineAt(lastLayout->lineCount() - 1).rect().bottom())
        return std::nullopt;  // below the last line there is no character

    const int near = layout->hitTest(point, Qt::FuzzyHit);
    const QTextBlock block = document->findBlock(qMax(near, 0));
    const QTextLayout* blockLayout = block.layout();
    const QPointF inBlock = point - layout->blockBoundingRect(block).topLeft();
    QTextLine line = blockLayout->lineAt(0);
    for (int i = 0; i < blockLayout->lineCount(); ++i) {
        if (blockLayout->lineAt(i).rect().bottom() > inBlock.y() ||
            i + 1 == blockLayout->lineCount()) {
            line = blockLayout->lineAt(i);
            break;
        }
    }
    int offset = line.xToCursor(inBlock.x(), QTextLine::CursorOnCharacter);
    const int lineEnd = line.textStart() + line.textLength();
    const bool endsItsBlock = lineEnd >= block.length() - 1;
    if (offset >= lineEnd) {
        // Right of a line's last character: that block's line feed, or the
        // last character of a wrapped display line.
        offset = endsItsBlock ? block.length() - 1 : lineEnd - 1;
    }
    if (block == last && offset >= block.length() - 1) return std::nullopt;
    return tagOfCharacter(block, offset);
}

void TextTags::fire(const std::optional<QString>& tag, const QString& event, QPoint position) {
    if (!tag) return;
    const auto handler = bindings_.value(*tag).value(event);
    if (handler) handler(TagEvent{area_, position});
}

void TextTags::pointerAt(std::optional<QPoint> viewportPoint) {
    pointer_ = viewportPoint;
    const std::optional<QString> now = viewportPoint ? tagAt(*viewportPoint) : std::nullopt;
    if (now == current_) return;
    const QPoint position = viewportPoint.value_or(QPoint());
    const std::optional<QString> left = std::exchange(current_, now);
    fire(left, QStringLiteral("<Leave>"), position);
    fire(now, QStringLiteral("<Enter>"), position);
}

void TextTags::recheckPointer() {
    recheckPending_ = false;
    if (pointer_) pointerAt(pointer_);
}

bool TextTags::eventFilter(QObject* watched, QEvent* event) {
    if (watched != area_->viewport()) return false;
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::Enter:
            pointerAt(static_cast<QSinglePointEvent*>(event)->position().toPoint());
            break;
        case QEvent::Leave:
            pointerAt(std::nullopt);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // A double click's second press arrives as its own event.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint position = mouse->position().toPoint();
                fire(tagAt(position), QStringLiteral("<Button-1>"), position);
            }
            break;
        }
        default:
            break;
    }
    return false;  // the area still moves its text cursor as usual
}

}  // namespace osmerin
