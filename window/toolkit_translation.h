// Qt's own texts (the entry's and the area's right-click menus: Undo, Copy,
// Paste, ...) in Chinese, like the rest of the window.
#pragma once

class QCoreApplication;

namespace osmerin {

// Loads Qt's zh_CN translation when it is installed (Debian's
// qt6-translations-l10n) and tells whether it did; without it the menus
// stay as Qt writes them.
bool installToolkitTranslation(QCoreApplication& app);

}  // namespace osmerin
