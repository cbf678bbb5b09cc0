// Writes a parsed element back as markup, in one fixed form: attributes
// sorted by name, class names joined by one blank, void elements as <br/>.
// Inside the core only: the rest of the program sees no libxml2 type.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>

namespace osmerin {

// An attribute's value as a view of libxml2's own string (empty when it has
// no value), or nothing when libxml2 holds it in several nodes: then take
// valueCopy, the value joined into a string of its own.
std::optional<std::string_view> valueInPlace(const xmlAttr* attribute);
std::string valueCopy(const xmlAttr* attribute);

void writeMarkup(const xmlNode* node, std::string& out);

}  // namespace osmerin
