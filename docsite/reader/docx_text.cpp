/*
 * Reads a Word document in one forward pass over its body's XML. zipParts inflates the core
 * properties and the body; titleOf takes the title from the first, and readDocx gathers the second
 * a paragraph at a time. A paragraph's start resets its text and size, its style and run sizes can
 * only raise that size, and its end hands the line to the full text and perhaps to the cover
 * lines.
 */
#include "docsite/reader/docx_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "docsite/reader/office_parts.h"

namespace osmerin::docsite {
namespace {

// The paragraphs a cover is looked for in.
constexpr std::size_t coverParagraphs = 80;

std::string titleOf(const std::string& core) {
    const XmlReader reader = xmlReaderOf(core);
    if (core.empty() || !reader) return {};
    bool inTitle = false;
    std::string title;
    while (xmlTextReaderRead(reader.get()) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        // Each start tag sets the flag anew, since a self-closing title gives no end tag to clear
        // it.
        if (type == XML_READER_TYPE_ELEMENT) inTitle = localName(reader.get()) == "title";
        if (type == XML_READER_TYPE_END_ELEMENT) inTitle = false;
        if (inTitle && type == XML_READER_TYPE_TEXT) title += nodeText(reader.get());
    }
    return title;
}

// A paragraph style's size: a title and headings as large type, by level.
double styleSize(const std::string& style) {
    if (style == "Title") return 36;
    for (const char* heading : {"Heading", "heading "})
        if (style.starts_with(heading)) {
            const std::string level = style.substr(std::strlen(heading));
            return level == "1" ? 30 : level == "2" ? 24 : 20;
        }
    // Word in Chinese names its heading styles by number: 1, 2, ...
    if (style.size() == 1 && style[0] >= '1' && style[0] <= '9') return 32.0 - (style[0] - '0') * 4;
    return 0;
}

}  // namespace

DocumentPages readDocx(const char* data, std::size_t size) {
    const auto parts = zipParts(data, size, {"docProps/core.xml", "word/document.xml"});
    const std::string& body = parts[1];
    if (body.empty()) throw ReaderExit::notReadable;
    DocumentPages pages;
    pages.infoTitle = titleOf(parts[0]);
    const XmlReader reader = xmlReaderOf(body);
    if (!reader) throw ReaderExit::notReadable;
    PageLine paragraph;
    bool inText = false;
    bool room = true;
    // Malformed or cut XML ends the loop as the end of the part does, keeping the paragraphs read
    // so far.
    while (room && xmlTextReaderRead(reader.get()) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const std::string_view name = localName(reader.get());
        if (type == XML_READER_TYPE_ELEMENT) {
            inText = name == "t";
            if (name == "p") paragraph = {{}, 12, 1};
            if (name == "pStyle")
                paragraph.size =
                    std::max(paragraph.size, styleSize(attribute(reader.get(), "val")));
            // Run sizes are in half points.
            if (name == "sz")
                paragraph.size =
                    std::max(paragraph.size, std::atof(attribute(reader.get(), "val").c_str()) / 2);
            if (name == "tab") paragraph.text += ' ';
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (name == "t") inText = false;
            if (name == "p") {
                room = appendWithin(pages.text, paragraph.text) && appendWithin(pages.text, "\n");
                // This moves the text out, so the full text must have it first. Empty paragraphs
                // do not count towards the 80.
                if (pages.coverLines.size() < coverParagraphs && !paragraph.text.empty())
                    pages.coverLines.push_back(std::move(paragraph));
                paragraph = {};
            }
        } else if (inText && (type == XML_READER_TYPE_TEXT ||
                              type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)) {
            // A run of one space, marked to preserve it, arrives as significant whitespace;
            // without it the words on both sides would join.
            paragraph.text += nodeText(reader.get());
        }
    }
    return pages;
}

}  // namespace osmerin::docsite
