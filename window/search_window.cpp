#include "window/search_window.h"

#include <malloc.h>

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QWindow>
#include <algorithm>

#include "site/result_page.h"
#include "window/failure_line.h"
#include "window/listing.h"
#include "window/result_area.h"
#include "window/text_tags.h"

namespace osmerin {
namespace {

// A page this large leaves megabytes of freed tree and listing behind; a
// realistic page is a few kilobytes.
constexpr std::size_t largePageBytes = std::size_t{2} << 20;

const QString sansFamily = QStringLiteral("微软雅黑");
const QString serifFamily = QStringLiteral("华文中宋");

// The two families are Windows fonts; elsewhere ask for look-alikes.
void substituteMissingFonts() {
    QFont::insertSubstitutions(sansFamily, {"Microsoft YaHei", "Noto Sans CJK SC",
                                            "Source Han Sans SC", "WenQuanYi Micro Hei"});
    QFont::insertSubstitutions(
        serifFamily, {"STZhongsong", "Noto Serif CJK SC", "Source Han Serif SC", "AR PL UMing CN"});
}

QFont font(const QString& family, int pointSize) {
    QFont f(family);
    f.setPointSize(pointSize);
    return f;
}

template <typename Widget>
Widget* make(QWidget* parent, const char* name) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QFont& f) {
    auto* l = make<QLabel>(parent, name);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(f);
    return l;
}

// At `wanted` when the whole window, frame included, fits the screen's free
// area there; else at the nearest position where it does (the area's
// corner when it is larger).
void placeOnScreen(QWidget* root, QPoint wanted) {
    const QScreen* screen = QGuiApplication::screenAt(wanted);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return root->move(wanted);
    root->winId();  // makes the platform window, and with it the frame's margins
    const QSize whole = root->size().grownBy(root->windowHandle()->frameMargins());
    const QRect area = screen->availableGeometry();
    const int x = std::max(area.left(), std::min(wanted.x(), area.right() + 1 - whole.width()));
    const int y = std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - whole.height()));
    if (QPoint(x, y) != root->pos()) root->move(x, y);
}

// On X11 the frame is known only once the window manager has framed the
// shown window: then the window is placed again, once, so that its frame
// fits too. Later moves are the user's own.
class FrameFit : public QObject {
  public:
    explicit FrameFit(QWidget* root) : QObject(root), root_(root) {
        root->installEventFilter(this);
    }

  protected:
    // Looked at on every event until then: the frame arrives with none of
    // its own (on openbox, with the first paint or activation).
    bool eventFilter(QObject*, QEvent*) override {
        if (root_->windowHandle() == nullptr || root_->windowHandle()->frameMargins().isNull())
            return false;
        root_->removeEventFilter(this);
        placeOnScreen(root_, root_->pos());
        return false;
    }

  private:
    QWidget* root_;
};

QWidget* makeRoot() {
    substituteMissingFonts();
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    root->setWindowTitle(QStringLiteral("OsmerinV0.2版  "));
    root->resize(700, 500);
    placeOnScreen(root, QPoint(1000, 500));
    new FrameFit(root);
    return root;
}

}  // namespace

SearchWindow::SearchWindow(std::string host, FetchLimits limits)
    : root(makeRoot()),
      label(makeLabel(root, "label", QStringLiteral("请输入标准号:  "), font(sansFamily, 20))),
      entry(make<QLineEdit>(root, "entry")),
      labelend(makeLabel(root, "labelend", QStringLiteral("Quenlar"), font(serifFamily, 10))),
      mz(makeLabel(
          root, "mz",
          QStringLiteral("***本软件仅提供资源分享，内容均来自于网络，不提供任何技术支持，\n"
                         "所有资源在使用过程中出现的任何问题，请自行处理，本人不承担任何责任!***"),
          font(sansFamily, 8))),
      entryOUT(makeResultArea(root)),
      button(make<QPushButton>(root, "button")),
      host_(std::move(host)),
      limits_(limits),
      tags_(std::make_unique<TextTags>(entryOUT)) {
    entry->setFont(font(sansFamily, 20));
    labelend->setGeometry(600, 90, 100, 20);
    mz->setGeometry(100, 60, 500, 40);
    button->setText(QStringLiteral("搜  索"));
    button->setFont(font(serifFamily, 16));
    button->setAutoDefault(false);

    // Row 0 from the window's corner, each cell at its widget's natural size.
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The window keeps no minimum size of its own.
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(label, 0, 0, Qt::AlignCenter);
    grid->addWidget(entry, 0, 1, Qt::AlignCenter);
    grid->addWidget(button, 0, 2, Qt::AlignCenter);

    QObject::connect(button, &QPushButton::clicked, root, [this] { sigh(); });
}

SearchWindow::~SearchWindow() {
    tags_.reset();  // before the widgets it watches
    delete root;
}

void SearchWindow::sigh() {
    // Emptied before the request, so a failed search leaves nothing behind.
    // clear() also drops the text buffer that deleting would leave behind.
    entryOUT->clear();
    bool large = false;
    try {
        const std::string name = entry->text().toStdString();
        const FetchedPage page = fetchPage(searchAddress(name, host_), limits_);
        large = page.text.size() > largePageBytes;
        const auto entries = extractEntries(page.text);
        // An error page that lists nothing (another program on the port,
        // a site that cannot search now) is a failure, not "nothing found".
        const bool answered = page.status >= 200 && page.status < 300;
        if (entries.empty() && !answered)
            writePlainLine(*entryOUT, *tags_, failureLine(page.status, host_));
        else
            writeListing(*entryOUT, *tags_, entries);
    } catch (const FetchError& error) {
        // A failure must not pass for a search that found nothing.
        writePlainLine(*entryOUT, *tags_, failureLine(error.cause(), host_));
    } catch (...) {
        // A page that could not be read (out of memory, say); the window
        // carries on all the same.
        writePlainLine(*entryOUT, *tags_, failureLine(FetchCause::other, host_));
    }
    // glibc keeps freed pages for reuse: after a large page's tree, and
    // after the search that cleared its listing, give them back.
    if (large || lastPageWasLarge_) malloc_trim(0);
    lastPageWasLarge_ = large;
}

}  // namespace osmerin
