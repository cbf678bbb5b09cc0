// The start-up floor: the window's six widgets with their texts and fonts,
// laid out the same way, and nothing else: no site library, no tags.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The family name is decoded as UTF-8, so the Chinese names below come out the same in any locale.
// The size is in points, so its pixels follow the screen's resolution.
QFont font(const char* family, int points) {
    QFont f(QString::fromUtf8(family));
    f.setPointSize(points);
    return f;
}

// Without `at` the rectangle is null and the label is left for a layout to place; with one it
// stays where it is put. The parent owns the label.
QLabel* label(QWidget* parent, const char* text, const QFont& f, QRect at = {}) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setFont(f);
    if (!at.isNull()) l->setGeometry(at);
    return l;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont::insertSubstitutions(QString::fromUtf8("微软雅黑"),
                               {"Microsoft YaHei", "Noto Sans CJK SC", "WenQuanYi Micro Hei"});
    QFont::insertSubstitutions(QString::fromUtf8("华文中宋"),
                               {"STZhongsong", "Noto Serif CJK SC", "AR PL UMing CN"});
    // Declared after `app`, so it and its child widgets are destroyed before the application
    // object.
    QWidget root;
    root.setWindowTitle(QString::fromUtf8("OsmerinV0.2版  "));
    root.setGeometry(1000, 500, 700, 500);
    auto* prompt = label(&root, "请输入标准号:  ", font("微软雅黑", 20));
    auto* entry = new QLineEdit(&root);
    entry->setFont(font("微软雅黑", 20));
    label(&root, "Quenlar", font("华文中宋", 10), QRect(600, 90, 100, 20));
    label(&root,
          "***本软件仅提供资源分享，内容均来自于网络，不提供任何技术支持，\n"
          "所有资源在使用过程中出现的任何问题，请自行处理，本人不承担任何责任!***",
          font("微软雅黑", 8), QRect(100, 60, 500, 40));
    (new QTextEdit(&root))->setGeometry(50, 120, 600, 350);
    auto* button = new QPushButton(QString::fromUtf8("搜  索"), &root);
    button->setFont(font("华文中宋", 16));
    // Manages only the three widgets added to it; the others keep the fixed rectangles set above.
    auto* grid = new QGridLayout(&root);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Keeps the grid at its preferred size in the top left corner; without it the row would spread
    // over the window.
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(prompt, 0, 0);
    grid->addWidget(entry, 0, 1);
    grid->addWidget(button, 0, 2);
    root.show();
    return QApplication::exec();
}
