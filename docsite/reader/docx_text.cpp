#include "docsite/reader/docx_text.h"

#include <archive.h>
#include <archive_entry.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace osmerin::docsite {
namespace {

// The most of a part that is inflated: far more than a document's text, and
// far less than a zip bomb.
constexpr std::size_t mostPart = std::size_t{64} << 20;
// The paragraphs a cover is looked for in.
constexpr std::size_t coverParagraphs = 80;

// The parts named, inflated: core properties and the document's body.
struct Parts {
    std::string core;
    std::string body;
};

Parts partsOf(const char* data, std::size_t size) {
    const std::unique_ptr<archive, decltype(&archive_read_free)> zip(archive_read_new(),
                                                                     &archive_read_free);
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_memory(zip.get(), data, size) != ARCHIVE_OK)
        throw ReaderExit::notReadable;
    Parts parts;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(zip.get(), &entry) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        std::string* part = name == nullptr                               ? nullptr
                            : std::strcmp(name, "docProps/core.xml") == 0 ? &parts.core
                            : std::strcmp(name, "word/document.xml") == 0 ? &parts.body
                                                                          : nullptr;
        if (part == nullptr) continue;
        char buffer[64 * 1024];
        la_ssize_t got;
        while (part->size() < mostPart &&
               (got = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0)
            part->append(buffer, static_cast<std::size_t>(got));
    }
    if (parts.body.empty()) throw ReaderExit::notReadable;
    return parts;
}

using Reader = std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)>;

Reader readerOf(const std::string& xml) {
    // No network, no entities from outside, no DTD: only what the part says.
    return Reader(xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                  &xmlFreeTextReader);
}

std::string_view localName(xmlTextReader* reader) {
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    return name == nullptr ? std::string_view() : reinterpret_cast<const char*>(name);
}

std::string attribute(xmlTextReader* reader, const char* name) {
    // w:val, whatever prefix the namespace has.
    std::string value;
    while (xmlTextReaderMoveToNextAttribute(reader) == 1)
        if (localName(reader) == name)
            value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
    xmlTextReaderMoveToElement(reader);
    return value;
}

std::string titleOf(const std::string& core) {
    if (core.empty() || core.size() > static_cast<std::size_t>(INT32_MAX)) return {};
    const Reader reader = readerOf(core);
    if (!reader) return {};
    bool inTitle = false;
    std::string title;
    while (xmlTextReaderRead(reader.get()) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        if (type == XML_READER_TYPE_ELEMENT) inTitle = localName(reader.get()) == "title";
        if (type == XML_READER_TYPE_END_ELEMENT) inTitle = false;
        if (inTitle && type == XML_READER_TYPE_TEXT)
            title += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader.get()));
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
    const Parts parts = partsOf(data, size);
    DocumentPages pages;
    pages.infoTitle = titleOf(parts.core);
    if (parts.body.size() > static_cast<std::size_t>(INT32_MAX)) throw ReaderExit::notReadable;
    const Reader reader = readerOf(parts.body);
    if (!reader) throw ReaderExit::notReadable;
    PageLine paragraph;
    bool inText = false;
    bool room = true;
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
                if (pages.coverLines.size() < coverParagraphs && !paragraph.text.empty())
                    pages.coverLines.push_back(std::move(paragraph));
                paragraph = {};
            }
        } else if (inText && (type == XML_READER_TYPE_TEXT ||
                              type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)) {
            paragraph.text += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader.get()));
        }
    }
    return pages;
}

}  // namespace osmerin::docsite
