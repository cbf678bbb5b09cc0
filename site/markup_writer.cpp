#include "site/markup_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "site/unicode_text.h"

namespace osmerin {
namespace {

std::string_view view(const xmlChar* s) {
    return s == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(s));
}

bool isVoidElement(std::string_view name) {
    static constexpr std::array<std::string_view, 24> names = {
        "area",     "base",    "br",       "col",   "embed", "hr",      "img",    "input",
        "keygen",   "link",    "menuitem", "meta",  "param", "source",  "track",  "wbr",
        "basefont", "bgsound", "command",  "frame", "image", "isindex", "nextid", "spacer"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

void appendEscaped(std::string_view text, std::string& out, bool quoteAsEntity = false) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                if (quoteAsEntity) entity = "&quot;";
                break;
            default:
                break;
        }
        if (entity.empty()) continue;
        out.append(text, plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out.append(text, plain);
}

std::string attributeValue(const xmlAttr* attribute) {
    xmlChar* raw = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    std::string value(view(raw));
    xmlFree(raw);
    if (view(attribute->name) == "class") {
        std::string joined;
        for (std::string_view name : splitAtWhiteSpace(value)) {
            if (!joined.empty()) joined += ' ';
            joined += name;
        }
        return joined;
    }
    return value;
}

void writeAttribute(std::string_view name, std::string_view value, std::string& out) {
    const bool hasDouble = value.find('"') != std::string_view::npos;
    const bool hasSingle = value.find('\'') != std::string_view::npos;
    const char quote = hasDouble && !hasSingle ? '\'' : '"';
    out += ' ';
    out += name;
    out += '=';
    out += quote;
    appendEscaped(value, out, hasDouble && hasSingle);
    out += quote;
}

void writeElement(const xmlNode* element, std::string& out) {
    const std::string_view name = view(element->name);
    std::vector<std::pair<std::string_view, std::string>> attributes;
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next)
        attributes.emplace_back(view(a->name), attributeValue(a));
    // UTF-8 byte order is code-point order.
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });

    out += '<';
    out += name;
    for (const auto& [attrName, value] : attributes) writeAttribute(attrName, value, out);
    if (element->children == nullptr && isVoidElement(name)) {
        out += "/>";
        return;
    }
    out += '>';
    for (const xmlNode* child = element->children; child != nullptr; child = child->next)
        writeMarkup(child, out);
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

void writeMarkup(const xmlNode* node, std::string& out) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
            writeElement(node, out);
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            appendEscaped(view(node->content), out);
            break;
        case XML_COMMENT_NODE:
            out += "<!--";
            out += view(node->content);
            out += "-->";
            break;
        case XML_PI_NODE:
            out += "<?";
            out += view(node->name);
            if (node->content != nullptr) {
                out += ' ';
                out += view(node->content);
            }
            out += '>';
            break;
        default:
            break;
    }
}

}  // namespace osmerin
