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
#include <vector>

class QTextBlock;
class QTextEdit;
class QWidget;

namespace osmerin {

// What a tag's handler is told.
struct TagEvent {
    QTextEdit* widget;
    QPoint position;  // in the area's viewport
};

using TagHandler = std::function<void(const TagEvent&)>;

// Must be destroyed before its area: the area's viewport still sends events
// while the area is being destroyed.
//
// Characters inserted into the area carry a tag only when the characters on
// both sides of the insertion point carry it; other inserted text gets the
// area's plain look. Text the program writes while an OwnWrite lives keeps
// the tags it is given.
class TextTags : public QObject {
    Q_OBJECT

  public:
    explicit TextTags(QTextEdit* area);

    class OwnWrite {
      public:
        explicit OwnWrite(TextTags& tags) : tags_(tags) { ++tags_.ownWrites_; }
        ~OwnWrite() { --tags_.ownWrites_; }
        OwnWrite(const OwnWrite&) = delete;
        OwnWrite& operator=(const OwnWrite&) = delete;

      private:
        TextTags& tags_;
    };

    // Puts the tag on the characters [from, to), with the tag's style.
    void add(const QString& name, int from, int to);
    // Sets the tag's style and applies it to the text it covers now.
    void configure(const QString& name, const QTextCharFormat& style);
    // "<Enter>", "<Leave>" or "<Button-1>"; replaces an earlier binding.
    void bind(const QString& name, const QString& event, TagHandler handler);

    // Forgets the records of the newest tags while they cover no text, as a
    // listing shorter than the one before leaves them: a long listing's
    // tags would otherwise hold their memory for the window's life. A tag
    // the pointer is on gets its "<Leave>" first.
    void forgetTrailingTagsWithoutText();

    // The tag of the character under a viewport point, if any.
    std::optional<QString> tagAt(QPoint viewportPoint) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Tag {
        QString name;
        QTextCharFormat style;
        TagHandler enter;
        TagHandler leave;
        TagHandler press;
        // Where the tag was added since the text was last emptied; only the
        // listing adds tags, and it styles them before anything can edit.
        QVector<std::pair<int, int>> ranges;
    };

    // The tag's record, made on first use; its index is what the text's
    // character formats carry, so that a tag costs no string per range.
    int idOf(const QString& name);
    void pointerAt(std::optional<QPoint> viewportPoint);
    // Once the current edit, scroll or layout is over, looks again at what
    // lies under a resting pointer.
    void scheduleRecheck();
    void recheckPointer();
    void tagInsertion(int position, int length);
    std::optional<int> tagIdOfPosition(int position) const;
    void fire(std::optional<int> tag, TagHandler Tag::*handler, QPoint position);
    std::optional<int> tagIdAt(QPoint viewportPoint) const;
    std::optional<int> tagOfCharacter(const QTextBlock& block, int offset) const;

    QTextEdit* area_;
    QWidget* viewport_;
    std::vector<Tag> tags_;
    QHash<QString, int> ids_;
    std::optional<QPoint> pointer_;  // last position inside the viewport
    std::optional<int> current_;
    bool recheckPending_ = false;
    int ownWrites_ = 0;
};

}  // namespace osmerin
