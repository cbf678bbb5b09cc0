/*
 * Marks ranges of text by storing a tag's index as an extra property in their character formats,
 * and reads that property back to find which tag lies under the pointer. Pointer moves, and the
 * queued rechecks that follow edits, scrolls and layout changes, go through pointerAt, which
 * compares the tag found with current_ and runs the leave and enter handlers; a press looks its
 * tag up directly. The index links the text to tags_, so records may only be dropped from the end.
 * Code here that writes formats holds an OwnWrite, which keeps the change handler from treating
 * the write as typed text.
 */
#include "window/text_tags.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>
#include <stdexcept>

namespace osmerin {
namespace {

// The value under this key is an int index into tags_, not the tag's name.
constexpr int tagProperty = QTextFormat::UserProperty + 1;

}  // namespace

TextTags::TextTags(QTextEdit* area) : area_(area), viewport_(area->viewport()) {
    // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
    viewport_->setMouseTracking(true);
    viewport_->installEventFilter(this);
    QTextDocument* document = area_->document();
    connect(document, &QTextDocument::contentsChange, this,
            [this](int position, int /*removed*/, int added) {
                // Ranges recorded for text that is gone would be restyled by configure and would
                // keep their tags from being forgotten. Names, styles and handlers stay for the
                // next use.
                if (area_->document()->isEmpty()) {
                    for (Tag& tag : tags_) tag.ranges.clear();
                }
                // A format change is also reported as added characters, so without the ownWrites_
                // test tagInsertion would set itself off again.
                if (added > 0 && ownWrites_ == 0) tagInsertion(position, added);
                scheduleRecheck();
            });
    // The text under a resting pointer also changes when it scrolls or wraps
    // anew, with no event from the pointer.
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TextTags::scheduleRecheck);
    connect(area_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &TextTags::scheduleRecheck);
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TextTags::scheduleRecheck);
}

std::optional<int> TextTags::tagIdOfPosition(int position) const {
    const QTextBlock block = area_->document()->findBlock(position);
    if (!block.isValid()) return std::nullopt;
    return tagOfCharacter(block, position - block.position());
}

void TextTags::tagInsertion(int position, int length) {
    // Qt gives text typed at a line's start the format of the line feed
    // before it, which may be a link's: decide from both neighbours instead.
    // A change reported at the end may count the document's closing separator.
    const int end = std::min(position + length, area_->document()->characterCount() - 1);
    if (end <= position) return;
    const std::optional<int> before = position > 0 ? tagIdOfPosition(position - 1) : std::nullopt;
    const std::optional<int> after = tagIdOfPosition(end);
    QTextCharFormat format;
    // Text typed between a character of tag 3 and one of tag 4 stays plain, as does text at the
    // very start or end, where one neighbour has no tag.
    if (before && before == after) {
        format = tags_[*before].style;
        format.setProperty(tagProperty, *before);
    }
    const OwnWrite own(*this);
    QTextCursor cursor(area_->document());
    cursor.setPosition(position);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Replaces the whole format instead of merging, so that nothing of an inherited link look
    // remains.
    cursor.setCharFormat(format);
}

// May grow tags_ and so invalidate references into it: get the id first, then take the reference.
int TextTags::idOf(const QString& name) {
    const auto found = ids_.constFind(name);
    if (found != ids_.constEnd()) return *found;
    Tag tag;
    tag.name = name;
    tags_.push_back(std::move(tag));
    return ids_[name] = static_cast<int>(tags_.size() - 1);
}

void TextTags::add(const QString& name, int from, int to) {
    const OwnWrite own(*this);
    const int id = idOf(name);
    Tag& tag = tags_[id];
    // Starting from the stored style lets configure come before add as well as after it.
    QTextCharFormat format = tag.style;
    format.setProperty(tagProperty, id);
    QTextCursor cursor(area_->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
    tag.ranges.append({from, to});
}

// Works from the back and stops at the first tag that has ranges, since removing one further in
// would shift the indexes the text carries. With ranges left only on tags 0 and 3 of ten, 9 down
// to 4 go, while 1 and 2 stay.
void TextTags::forgetTrailingTagsWithoutText() {
    const auto before = tags_.size();
    while (!tags_.empty() && tags_.back().ranges.isEmpty()) {
        const int id = static_cast<int>(tags_.size() - 1);
        if (current_ == id) {
            // Cleared before the handler runs, so current_ no longer names a record about to go.
            current_.reset();
            fire(id, &Tag::leave, pointer_.value_or(QPoint()));
        }
        ids_.remove(tags_.back().name);
        tags_.pop_back();
    }
    if (tags_.size() == before) return;
    tags_.shrink_to_fit();
    ids_.squeeze();
}

void TextTags::configure(const QString& name, const QTextCharFormat& style) {
    const OwnWrite own(*this);
    Tag& tag = tags_[idOf(name)];
    if (tag.style.isEmpty())
        tag.style = style;  // shares the caller's format instead of copying it
    else if (tag.style != style)
        // Merging reallocates the style's properties even when nothing
        // changes, and every search restyles every link with the same style.
        tag.style.merge(style);
    QTextCursor cursor(area_->document());
    for (const auto& [from, to] : tag.ranges) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(style);
    }
}

// An empty handler unbinds the event, because fire skips handlers that are empty.
void TextTags::bind(const QString& name, const QString& event, TagHandler handler) {
    Tag& tag = tags_[idOf(name)];
    if (event == QLatin1String("<Enter>"))
        tag.enter = std::move(handler);
    else if (event == QLatin1String("<Leave>"))
        tag.leave = std::move(handler);
    else if (event == QLatin1String("<Button-1>"))
        tag.press = std::move(handler);
    else
        throw std::invalid_argument("no such tag event: " + event.toStdString());
}

// In a block "abc" the length is 4: offset 3 is the line feed, and offset 0 is read with the
// cursor after the "a". The last block has no next one, so its end yields no tag.
std::optional<int> TextTags::tagOfCharacter(const QTextBlock& block, int offset) const {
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
    const QVariant id = format.property(tagProperty);
    if (!id.isValid()) return std::nullopt;
    return id.toInt();
}

std::optional<QString> TextTags::tagAt(QPoint viewportPoint) const {
    const auto id = tagIdAt(viewportPoint);
    if (!id) return std::nullopt;
    return tags_[*id].name;
}

std::optional<int> TextTags::tagIdAt(QPoint viewportPoint) const {
    QTextDocument* document = area_->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // Layout coordinates count from the top of the document: y 10 in a viewport scrolled by 300 is
    // 310.
    const QPointF point(viewportPoint.x() + area_->horizontalScrollBar()->value(),
                        viewportPoint.y() + area_->verticalScrollBar()->value());

    const QTextBlock last = document->lastBlock();
    const QRectF lastRect = layout->blockBoundingRect(last);
    const QTextLayout* lastLayout = last.layout();
    if (lastLayout->lineCount() == 0 ||
        point.y() >=
            lastRect.top() + lastLayout->lineAt(lastLayout->lineCount() - 1).rect().bottom())
        return std::nullopt;  // below the last line there is no character

    // The fuzzy hit only chooses the block; the line and the character are worked out below from
    // the point itself.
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

void TextTags::fire(std::optional<int> tag, TagHandler Tag::*handler, QPoint position) {
    if (!tag) return;
    // A copy: the handler may rebind its own tag.
    const TagHandler run = tags_[*tag].*handler;
    if (run) run(TagEvent{area_, position});
}

void TextTags::pointerAt(std::optional<QPoint> viewportPoint) {
    pointer_ = viewportPoint;
    const std::optional<int> now = viewportPoint ? tagIdAt(*viewportPoint) : std::nullopt;
    if (now == current_) return;
    const QPoint position = viewportPoint.value_or(QPoint());
    // current_ changes before either handler runs, so a handler that leads back here is compared
    // with the new state.
    const std::optional<int> left = std::exchange(current_, now);
    fire(left, &Tag::leave, position);
    fire(now, &Tag::enter, position);
}

void TextTags::scheduleRecheck() {
    // One queued recheck serves any number of changes made before it runs.
    if (recheckPending_ || !pointer_) return;
    recheckPending_ = true;
    QMetaObject::invokeMethod(this, &TextTags::recheckPointer, Qt::QueuedConnection);
}

void TextTags::recheckPointer() {
    // Cleared first, so that changes made by the handlers can queue another recheck.
    recheckPending_ = false;
    if (pointer_) pointerAt(pointer_);
}

bool TextTags::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) return false;
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::Enter:
            pointerAt(static_cast<QSinglePointEvent*>(event)->position().toPoint());
            break;
        case QEvent::Leave:
            pointerAt(std::nullopt);
            break;
        case QEvent::Resize:
            scheduleRecheck();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // A double click's second press arrives as its own event.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint position = mouse->position().toPoint();
                // Looks the tag up afresh, since current_ may be out of date until a queued
                // recheck has run.
                fire(tagIdAt(position), &Tag::press, position);
            }
            break;
        }
        default:
            break;
    }
    return false;  // the area still moves its text cursor as usual
}

}  // namespace osmerin
