// Writes a parsed element back as markup, in one fixed form: attributes
// sorted by name, class names joined by one blank, void elements as <br/>.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace osmerin {

void writeMarkup(const xmlNode* node, std::string& out);

}  // namespace osmerin
