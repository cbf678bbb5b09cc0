#include "site/result_page.h"

#include <libxml/HTMLparser.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "site/markup_writer.h"
#include "site/pattern.h"
#include "site/site_access.h"
#include "site/unicode_text.h"

namespace osmerin {
namespace {

constexpr int parseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_COMPACT |
                             HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;

const Pattern& findname() {
    static const Pattern pattern(R"(blank">(.*)</a>)");
    return pattern;
}

const Pattern& findID() {
    static const Pattern pattern(R"(doc([0-9]*).htm)");
    return pattern;
}

bool isResult(const xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE || !xmlStrEqual(node->name, BAD_CAST "span")) return false;
    xmlChar* classes = xmlGetProp(node, BAD_CAST "class");
    if (classes == nullptr) return false;
    bool found = false;
    for (std::string_view name : splitAtWhiteSpace(reinterpret_cast<const char*>(classes)))
        found = found || name == "g2";
    xmlFree(classes);
    return found;
}

// Pre-order walk without recursion: hostile pages can nest very deep.
std::vector<std::string> resultMarkup(const xmlNode* root) {
    std::vector<std::string> markup;
    const xmlNode* node = root;
    while (node != nullptr) {
        if (isResult(node)) writeMarkup(node, markup.emplace_back());
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != nullptr && node->next == nullptr) node = node->parent;
        if (node != nullptr) node = node->next;
    }
    return markup;
}

std::size_t countDoc(std::string_view markup) {
    std::size_t count = 0;
    for (auto at = markup.find("doc"); at != std::string_view::npos;
         at = markup.find("doc", at + 3))
        ++count;
    return count;
}

std::string removeAll(std::string text, std::string_view piece) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, from)) {
        out.append(text, from, at - from);
        from = at + piece.size();
    }
    out.append(text, from);
    return out;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) out += piece;
    return out;
}

}  // namespace

std::vector<ResultEntry> extractEntries(std::string_view pageText) {
    if (pageText.empty()) return {};
    if (pageText.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("result page too large to parse");
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(pageText.data(), static_cast<int>(pageText.size()), nullptr, "UTF-8",
                       parseOptions),
        &xmlFreeDoc);
    if (!doc) return {};

    const std::vector<std::string> markup = resultMarkup(xmlDocGetRootElement(doc.get()));
    std::size_t item = 0;
    for (const auto& m : markup) item += countDoc(m);
    const std::size_t listed = std::min(item, markup.size());

    std::vector<ResultEntry> entries;
    entries.reserve(listed);
    for (std::size_t i = 0; i < listed; ++i) {
        std::string title = listForm(findname().captures(markup[i]));
        title = removeAll(std::move(title), R"(<font color="red">)");
        title = removeAll(std::move(title), "</font>");
        std::string docID = joined(findID().captures(markup[i]));
        std::string url = downloadAddress(docID);
        entries.push_back(
            ResultEntry{static_cast<int>(i), std::move(title), std::move(docID), std::move(url)});
    }
    return entries;
}

}  // namespace osmerin
