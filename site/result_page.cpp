/*
 * Turns a result page's text into entries. forEachResultMarkup parses the page, finds the span
 * elements of class g2 and passes each one's markup to a callback, from which extractEntries makes
 * an entry with the two patterns. The patterns run over what writeMarkup wrote, not over the
 * page's own text, so they depend on its quoting and attribute order.
 */
#include "site/result_page.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

#include "docsite/text/scripts.h"
#include "site/markup_writer.h"
#include "site/pattern.h"
#include "site/site_access.h"

namespace osmerin {
namespace {

// IGNORE_ENC keeps a charset declared in the page from overriding the "UTF-8" given to the parser.
constexpr int parseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_COMPACT |
                             HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;

// Compiled at the first call and then shared; the language makes that initialization happen once
// even with several threads.
const Pattern& findname() {
    static const Pattern pattern(R"(blank">(.*)</a>)");
    return pattern;
}

const Pattern& findID() {
    static const Pattern pattern(R"(doc([0-9]*).htm)");
    return pattern;
}

bool hasClassG2(const xmlAttr* attribute) {
    std::string copy;
    const auto inPlace = valueInPlace(attribute);
    bool found = false;
    // Names are compared whole: "g2 x" counts, "g20" does not. `copy` holds the joined value while
    // the names are views of it.
    forEachWhiteSpaceSeparated(inPlace ? *inPlace : (copy = valueCopy(attribute)),
                               [&found](std::string_view name) { found = found || name == "g2"; });
    return found;
}

bool isResult(const xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE || !xmlStrEqual(node->name, BAD_CAST "span")) return false;
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next)
        if (xmlStrEqual(a->name, BAD_CAST "class")) return hasClassG2(a);
    return false;
}

// Calls visit(node) for each result element, in pre-order, without
// recursion: hostile pages can nest very deep.
template <typename Visit>
void forEachResult(const xmlNode* root, Visit visit) {
    const xmlNode* node = root;
    while (node != nullptr) {
        // A result inside another is visited as well, so its markup comes twice: within the outer
        // one's and by itself.
        if (isResult(node)) visit(node);
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != nullptr && node->next == nullptr) node = node->parent;
        // Null here means the climb went past the document node, which has neither sibling nor
        // parent, and the walk is over.
        if (node != nullptr) node = node->next;
    }
}

// Counts the letters wherever they stand, in text as well as in links.
std::size_t countDoc(std::string_view markup) {
    std::size_t count = 0;
    for (auto at = markup.find("doc"); at != std::string_view::npos;
         at = markup.find("doc", at + 3))
        ++count;
    return count;
}

// Removes every occurrence of `piece` in one left-to-right pass, in place.
void removeAll(std::string& text, std::string_view piece) {
    std::size_t from = text.find(piece);
    if (from == std::string::npos) return;
    // Removing "X" from "aXbXc" moves "b" to 1 and "c" to 2, then cuts the text to 3. `piece` must
    // not be empty, or it would be found at the same place for ever.
    std::size_t to = from;
    while (from != std::string::npos) {
        const std::size_t keep = from + piece.size();
        from = text.find(piece, keep);
        const std::size_t end = from == std::string::npos ? text.size() : from;
        // Searching only ever reads past what has been moved down.
        std::copy(text.begin() + keep, text.begin() + end, text.begin() + to);
        to += end - keep;
    }
    text.resize(to);
}

ResultEntry entryFrom(std::string_view markup, int index) {
    // Quoting comes before the font tags are removed, so their double quotes count in the choice
    // of quote: a title with an apostrophe and a red word is put in single quotes, its apostrophe
    // escaped.
    std::string title = listForm(findname().captures(markup));
    removeAll(title, R"(<font color="red">)");
    removeAll(title, "</font>");
    std::string docID;
    // The digits of all matches are joined: doc12.htm and doc34.htm in one result give "1234", and
    // no match gives an empty docID.
    findID().forEachCapture(markup, [&docID](std::string_view digits) { docID += digits; });
    std::string url = downloadAddress(docID);
    return ResultEntry{index, std::move(title), std::move(docID), std::move(url)};
}

}  // namespace

void forEachResultMarkup(std::string_view pageText,
                         const std::function<void(std::string_view markup)>& found) {
    if (pageText.empty()) return;
    // The parser takes the length as an int.
    if (pageText.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("result page too large to parse");
    // Owned here so that the tree is freed even when `found` throws.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(pageText.data(), static_cast<int>(pageText.size()), nullptr, "UTF-8",
                       parseOptions),
        &xmlFreeDoc);
    if (!doc) return;
    std::string markup;  // reused: one result's markup at a time
    forEachResult(xmlDocGetRootElement(doc.get()), [&](const xmlNode* node) {
        // The callback gets a view of this buffer, which the next result overwrites, so it must
        // copy what it keeps.
        markup.clear();
        writeMarkup(node, markup);
        found(markup);
    });
}

std::vector<ResultEntry> extractEntries(std::string_view pageText) {
    // Every result's entry is made as its markup is written, so no markup
    // is kept; those past the count of "doc" are dropped at the end.
    std::vector<ResultEntry> entries;
    std::size_t item = 0;
    forEachResultMarkup(pageText, [&](std::string_view markup) {
        item += countDoc(markup);
        // Indexes count from 0. Only the tail is cut below, so they stay equal to the positions.
        entries.push_back(entryFrom(markup, static_cast<int>(entries.size())));
    });
    // With three results and two "doc" in all, the first two entries stay, whichever results held
    // them. min keeps the cut inside the vector when there are more "doc" than entries.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(std::min(item, entries.size())),
                  entries.end());
    return entries;
}

}  // namespace osmerin
