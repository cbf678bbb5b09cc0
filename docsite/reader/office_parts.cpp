/*
 * Opens a zip held in memory with libarchive and gives its XML to libxml2 in one of two ways.
 * zipParts inflates whole parts into strings, which xmlReaderOf then parses; StreamedPart stops at
 * one entry and lets the parser pull its bytes through readSome, within a budget. The functions at
 * the end read names, attributes and text at the reader's current position.
 */
#include "docsite/reader/office_parts.h"

#include <archive_entry.h>

#include <algorithm>

#include "docsite/reader/reading_report.h"

namespace osmerin::docsite {
namespace {

using Zip = std::unique_ptr<archive, decltype(&archive_read_free)>;

Zip zipOf(const char* data, std::size_t size) {
    // Owned before it is opened, so that the throw below frees it. libarchive reads from `data`
    // without copying it, so those bytes must outlive the archive.
    Zip zip(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_memory(zip.get(), data, size) != ARCHIVE_OK)
        throw ReaderExit::notReadable;
    return zip;
}

// No network, no entities from outside, no DTD: only what the part says.
constexpr int xmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

}  // namespace

std::vector<std::string> zipParts(const char* data, std::size_t size,
                                  std::initializer_list<std::string_view> names) {
    const Zip zip = zipOf(data, size);
    std::vector<std::string> parts(names.size());
    archive_entry* entry = nullptr;
    while (archive_read_next_header(zip.get(), &entry) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        if (name == nullptr) continue;
        const auto named = std::find(names.begin(), names.end(), name);
        if (named == names.end()) continue;
        std::string& part = parts[static_cast<std::size_t>(named - names.begin())];
        char buffer[64 * 1024];
        la_ssize_t got;
        // The size is checked before each read, so the last read can pass mostPart by less than
        // one buffer. A read error keeps what was inflated until then.
        while (part.size() < mostPart &&
               (got = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0)
            part.append(buffer, static_cast<std::size_t>(got));
    }
    return parts;
}

XmlReader xmlReaderOf(const std::string& xml) {
    // libxml2 takes the length as an int, which a larger size would not fit.
    if (xml.size() > static_cast<std::size_t>(INT32_MAX)) return {nullptr, &xmlFreeTextReader};
    return XmlReader(
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, xmlOptions),
        &xmlFreeTextReader);
}

StreamedPart::StreamedPart(const char* data, std::size_t size, std::string_view name,
                           std::size_t mostInflated)
    : zip_(zipOf(data, size)), left_(mostInflated), reader_(nullptr, &xmlFreeTextReader) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(zip_.get(), &entry) == ARCHIVE_OK) {
        const char* entryName = archive_entry_pathname(entry);
        if (entryName == nullptr || name != entryName) continue;
        // The archive now stands at this entry's data, and asking for another header would skip
        // it. `this` is the parser's context, so the object must stay where it is.
        reader_.reset(
            xmlReaderForIO(&StreamedPart::readSome, nullptr, this, nullptr, nullptr, xmlOptions));
        if (!reader_) break;
        return;
    }
    throw ReaderExit::notReadable;
}

int StreamedPart::readSome(void* self, char* buffer, int size) {
    auto* part = static_cast<StreamedPart*>(self);
    // With 100 bytes left and 4000 asked for, 100 are read; the next call returns 0, which the
    // parser takes as the end.
    const std::size_t most = std::min(part->left_, static_cast<std::size_t>(size));
    if (most == 0) return 0;
    const la_ssize_t got = archive_read_data(part->zip_.get(), buffer, most);
    if (got < 0) return -1;
    part->left_ -= static_cast<std::size_t>(got);
    return static_cast<int>(got);
}

std::string_view localName(xmlTextReader* reader) {
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    return name == nullptr ? std::string_view() : reinterpret_cast<const char*>(name);
}

std::string attribute(xmlTextReader* reader, std::string_view name) {
    std::string value;
    // The value is copied because the view lasts only while the reader stays put. Where two
    // prefixes share a local name, the last one wins.
    while (xmlTextReaderMoveToNextAttribute(reader) == 1)
        if (localName(reader) == name) value = nodeText(reader);
    // Back to the element, so that the caller can go on asking about it.
    xmlTextReaderMoveToElement(reader);
    return value;
}

std::string_view nodeText(xmlTextReader* reader) {
    const xmlChar* text = xmlTextReaderConstValue(reader);
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

}  // namespace osmerin::docsite
