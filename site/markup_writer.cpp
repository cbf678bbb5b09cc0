/*
 * Turns a libxml2 node into markup appended to a string, with writeMarkup and writeElement calling
 * each other for nested elements. For each element the attributes are read into a per-thread
 * array, put in their fixed form, sorted and written before the children are visited. Names, and
 * values where possible, are views into the tree, so the tree must not change during the writing.
 */
#include "site/markup_writer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "docsite/text/scripts.h"

namespace osmerin {
namespace {

std::string_view view(const xmlChar* s) {
    // libxml2 marks an absent string by null, from which a string_view must not be built.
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
        const char c = text[i];
        // Most bytes need nothing: test that first, in one comparison.
        if (c > '>' || c < '"') continue;
        std::string_view entity;
        if (c == '&')
            entity = "&amp;";
        else if (c == '<')
            entity = "&lt;";
        else if (c == '>')
            entity = "&gt;";
        else if (c == '"' && quoteAsEntity)
            entity = "&quot;";
        else
            continue;
        // Copies the stretch since the last entity: for "a<b" that is "a", then "&lt;", and plain
        // becomes 2, so "b" is left for the final append.
        out.append(text, plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out.append(text, plain);
}

// Whether a class value already has the form we write: names joined by
// one blank. Almost every page's classes do, so they go out as they are.
bool isJoinedClassList(std::string_view value) {
    if (value.empty()) return true;
    if (value.front() == ' ' || value.back() == ' ') return false;
    char previous = 'x';
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // False only sends the value through forEachWhiteSpaceSeparated to be rebuilt. Tabs and
        // line feeds need that; non-ASCII bytes are not decoded here to find out whether they do.
        if (byte < 0x20 || byte >= 0x7F || (c == ' ' && previous == ' ')) return false;
        previous = c;
    }
    return true;
}

struct Attribute {
    std::string_view name;
    std::string_view held;  // libxml2's own string, when it holds one
    std::string owned;      // the value otherwise
    bool isOwned = false;
    // Safe to swap: never points into `owned` until asked.
    std::string_view value() const { return isOwned ? std::string_view(owned) : held; }
};

void readAttribute(const xmlAttr* attribute, Attribute& out) {
    out.name = view(attribute->name);
    const auto inPlace = valueInPlace(attribute);
    // Attribute objects are reused, so this is set in both cases: a true left from an earlier
    // element would bring back that element's text.
    out.isOwned = !inPlace;
    if (inPlace)
        out.held = *inPlace;
    else
        out.owned = valueCopy(attribute);
    if (out.name == "class" && !isJoinedClassList(out.value())) {
        // Built apart from `owned`, since the value being split may be a view of `owned` itself.
        std::string joined;
        forEachWhiteSpaceSeparated(out.value(), [&joined](std::string_view name) {
            if (!joined.empty()) joined += ' ';
            joined += name;
        });
        out.owned = std::move(joined);
        out.isOwned = true;
    }
}

void writeAttribute(std::string_view name, std::string_view value, std::string& out) {
    const bool hasDouble = value.find('"') != std::string_view::npos;
    const bool hasSingle = value.find('\'') != std::string_view::npos;
    // Double quotes unless the value holds only double ones: a"b is written as 'a"b'. When it
    // holds both kinds, double quotes enclose it and the inner ones become &quot;.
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
    // Reused between elements: the start tag is finished before any child.
    thread_local std::vector<Attribute> attributes;
    // Counts the entries that belong to this element. The array never shrinks, so those past
    // `count` are left over from elements with more attributes.
    std::size_t count = 0;
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        if (count == attributes.size()) attributes.emplace_back();
        readAttribute(a, attributes[count++]);
    }
    // Insertion sort: few attributes, and no buffer to allocate. UTF-8 byte
    // order is code-point order.
    for (std::size_t i = 1; i < count; ++i) {
        // The strict comparison keeps attributes of equal name in the order they had in the tree.
        for (std::size_t j = i; j > 0 && attributes[j].name < attributes[j - 1].name; --j)
            std::swap(attributes[j], attributes[j - 1]);
    }

    out += '<';
    out += name;
    for (std::size_t i = 0; i < count; ++i)
        writeAttribute(attributes[i].name, attributes[i].value(), out);
    // Both conditions matter: an empty <b> still gets its end tag, and a void element that does
    // have children is written with them and an end tag.
    if (element->children == nullptr && isVoidElement(name)) {
        out += "/>";
        return;
    }
    out += '>';
    // The children overwrite `attributes`, so it must not be read after this point. `name` points
    // into the tree and still holds for the end tag.
    for (const xmlNode* child = element->children; child != nullptr; child = child->next)
        writeMarkup(child, out);
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

std::optional<std::string_view> valueInPlace(const xmlAttr* attribute) {
    const xmlNode* child = attribute->children;
    if (child == nullptr) return std::string_view{};
    // A single node that is not text, such as an entity reference, also needs valueCopy, which
    // expands it.
    if (child->next == nullptr && child->type == XML_TEXT_NODE) return view(child->content);
    return std::nullopt;
}

std::string valueCopy(const xmlAttr* attribute) {
    // The last argument asks for entity references to be replaced by their content. The string is
    // libxml2's allocation and has to go back through xmlFree, because ParseArena installs its own
    // allocator.
    xmlChar* raw = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    std::string value(view(raw));
    xmlFree(raw);
    return value;
}

void writeMarkup(const xmlNode* node, std::string& out) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
            writeElement(node, out);
            break;
        case XML_TEXT_NODE:
        // CDATA content is written as ordinary escaped text, without its CDATA delimiters.
        case XML_CDATA_SECTION_NODE:
            appendEscaped(view(node->content), out);
            break;
        case XML_COMMENT_NODE:
            // Comment text goes out unescaped, as entities are not decoded inside comments.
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
            // The HTML form: '>' alone closes it, not the "?>" of XML.
            out += '>';
            break;
        default:
            break;
    }
}

}  // namespace osmerin
