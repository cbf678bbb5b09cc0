// Named tags on ranges of a text area, each with a style and handlers for
// pointer events, much like the tags of a classic toolkit's text widget.
#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTextCharFormat>
#include <QVector>
#include <functional>
#include <optional>

class QTextBlock;
class QTextEdit;

namespace osmerin {

// What a tag's handler is told.
struct TagEvent {
    QTextEdit* widget;
    QPoint position;  // in the area's viewport
};

using TagHandler = std::function<void(const TagEvent&)>;

class TextTags : public QObject {
  public:
    explicit TextTags(QTextEdit* area);

    // Puts the tag on the characters [from, to), with the tag's style.
    void add(const QString& name, int from, int to);
    // Sets the tag's style and applies it to the text it covers now.
    void configure(const QString& name, const QTextCharFormat& style);
    // "<Enter>", "<Leave>" or "<Button-1>"; replaces an earlier binding.
    void bind(const QString& name, const QString& event, TagHandler handler);

    // The tag of the character under a viewport point, if any.
    std::optional<QString> tagAt(QPoint viewportPoint) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void pointerAt(std::optional<QPoint> viewportPoint);
    void recheckPointer();
    void fire(const std::optional<QString>& tag, const QString& event, QPoint position);
    std::optional<QString> tagOfCharacter(const QTextBlock& block, int offset) const;

    QTextEdit* area_;
    QHash<QString, QTextCharFormat> styles_;
    QHash<QString, QHash<QString, TagHandler>> bindings_;
    // Where each tag was added since the text was last emptied; only the
    // listing adds tags, and it styles them before anything else can edit.
    QHash<QString, QVector<std::pair<int, int>>> ranges_;
    std::optional<QPoint> pointer_;  // last position inside the viewport
    std::optional<QString> current_;
    bool recheckPending_ = false;
};

}  // namespace osmerin
