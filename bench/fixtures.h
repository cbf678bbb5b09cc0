// What every measure shares: the generated pages, the bare library work they
// are measured against, and result areas on the offscreen platform.
#pragma once

#include <QTextEdit>
#include <QWidget>
#include <string>

#include "window/text_tags.h"

namespace osmerin::bench {

// GB2312 bytes of a result page of `entries` standards, and its text.
const std::string& page(int entries);
const std::string& text(int entries);

// The floors: one iconv call, libxml2's parse and free, one libcurl GET.
std::string bareIconv(const std::string& bytes);
void parseOnly(const std::string& utf8);
std::string bareGet(const std::string& url);

// Waits for the area's text to be laid out, as it is before it is shown.
void layOut(QTextEdit* area);

// A result area like the window's, shown; `tags` only where ours is measured.
struct Area {
    explicit Area(bool tagged);
    void clear();
    QWidget root;
    QTextEdit* edit;
    TextTags* tags;
};

// Made once and never destroyed: widgets must not outlive the application.
Area& taggedArea();
Area& bareArea();

}  // namespace osmerin::bench
