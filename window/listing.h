// Writes the numbered listing of result entries into the result area.
#pragma once

#include <QString>
#include <vector>

#include "site/result_page.h"

class QTextEdit;

namespace osmerin {

class TextTags;

// Appends each entry's line and an empty line, all in one edit; each
// entry's "立即下载" and its line feed carry the tag named by its index
// and become its download link.
void writeListing(QTextEdit& area, TextTags& tags, const std::vector<ResultEntry>& entries);

// Appends one line of plain text, with no tag and no link.
void writePlainLine(QTextEdit& area, TextTags& tags, const QString& line);

}  // namespace osmerin
