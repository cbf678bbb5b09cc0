// Searches for GB/T 1 through the window's own code, against the site its
// build was made for, and prints the listing: the package test's way to see
// what a window started by the installed launcher would find.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <cstdio>

#include "window/search_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    osmerin::SearchWindow window;
    window.entry->setText(QStringLiteral("GB/T 1"));
    window.button->click();
    const QString listing = window.entryOUT->toPlainText();
    std::fputs(listing.toUtf8().constData(), stdout);
    // A failed search leaves a line too; only entries count.
    return listing.contains(QStringLiteral("立即下载")) ? 0 : 1;
}
