// Osmerin: look up a standard number on the document site.
#include <QApplication>
#include <QWidget>

#include "window/search_window.h"
#include "window/toolkit_translation.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);  // Qt's own options only; we read none
    osmerin::installToolkitTranslation(app);
    osmerin::SearchWindow window;
    window.root->show();
    return QApplication::exec();
}
