// Writes a parsed element back as markup, in one fixed form: attributes
// sorted by name, class names joined by one blank, void elements as <br/>.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>

namespace osmerin {

// An attribute's value as libxml2 holds it in one string (empty when it has
// none), or nothing when it is split over several nodes: then build it with
// builtValue.
std::optional<std::string_view> heldValue(const xmlAttr* attribute);
std::string builtValue(const xmlAttr* attribute);

void writeMarkup(const xmlNode* node, std::string& out);

}  // namespace osmerin
