// What Word documents and Excel workbooks share: each is a zip of XML
// parts. Runs only inside the contained reader.
#pragma once

#include <archive.h>
#include <libxml/xmlreader.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace osmerin::docsite {

// The most of a part that is inflated into memory: far more than a
// document's text or a workbook's strings, and far less than a zip bomb.
constexpr std::size_t mostPart = std::size_t{64} << 20;

// The parts `names` of the zip, inflated, each up to mostPart bytes, in the
// order named; a part it lacks is empty. Throws ReaderExit::notReadable
// where it is no zip.
std::vector<std::string> zipParts(const char* data, std::size_t size,
                                  std::initializer_list<std::string_view> names);

using XmlReader = std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)>;

// A reader of the XML in `xml`: none where it cannot be made.
XmlReader xmlReaderOf(const std::string& xml);

// One part read as it is inflated, for a part too large to hold: a sheet of
// a workbook. At most `mostInflated` bytes are inflated; past them the XML
// ends, unfinished.
class StreamedPart {
  public:
    // Throws ReaderExit::notReadable where the zip holds no such part.
    StreamedPart(const char* data, std::size_t size, std::string_view name,
                 std::size_t mostInflated);
    // The XML reader reads through this object.
    StreamedPart(const StreamedPart&) = delete;
    StreamedPart& operator=(const StreamedPart&) = delete;
    xmlTextReader* reader() const { return reader_.get(); }

  private:
    static int readSome(void* self, char* buffer, int size);

    std::unique_ptr<archive, decltype(&archive_read_free)> zip_;
    std::size_t left_;
    XmlReader reader_;
};

// The element's name without its namespace's prefix.
std::string_view localName(xmlTextReader* reader);
// The element's attribute by its local name (w:val, r:id, whatever prefix
// its namespace has); empty where it has none.
std::string attribute(xmlTextReader* reader, std::string_view name);
// The text of the node the reader stands on.
std::string_view nodeText(xmlTextReader* reader);

}  // namespace osmerin::docsite
