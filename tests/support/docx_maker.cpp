/*
 * Builds .docx files for tests by putting document XML into a zip with libarchive. Both writers
 * hand named parts to writeZip, which opens an entry for each and lets the part's Piece push its
 * bytes through a callback. Ordinary text is assembled whole in memory first, while the inflating
 * document is made piece by piece, so its unpacked size costs little memory.
 */
#include "tests/support/docx_maker.h"

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace osmerin::testing {
namespace {

constexpr const char* wordNamespace =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Writes a zip of parts, each given as a name and a writer of its bytes
// in pieces.
using Piece = std::function<void(const std::function<void(const std::string&)>&)>;
void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, Piece>>& parts, std::size_t sizeHint = 0) {
    // The deleter also runs when opening throws, after runtime_error has copied the message out of
    // the archive.
    const std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(),
                                                                      &archive_write_free);
    archive_write_set_format_zip(zip.get());
    if (archive_write_open_filename(zip.get(), path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(zip.get()));
    for (const auto& [name, write] : parts) {
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // Without a hint the size is left unset, as a part's length is not known before its writer
        // runs.
        if (sizeHint > 0) archive_entry_set_size(entry.get(), static_cast<la_int64_t>(sizeHint));
        archive_write_header(zip.get(), entry.get());
        write([&](const std::string& bytes) {
            archive_write_data(zip.get(), bytes.data(), bytes.size());
        });
    }
    // Closing writes the zip's central directory, so it has to follow the last entry.
    archive_write_close(zip.get());
}

std::string escaped(const std::string& text) {
    std::string out;
    // Each character is looked at once, so a<b&c becomes a&lt;b&amp;c and no ampersand is escaped
    // twice.
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

Piece text(std::string bytes) {
    // The Piece owns its bytes, so it may outlive the string it was made from.
    return [bytes = std::move(bytes)](const auto& put) { put(bytes); };
}

}  // namespace

void writeDocx(const std::filesystem::path& path, const std::vector<DocxParagraph>& paragraphs,
               const std::string& title) {
    std::string body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") +
                       wordNamespace + "><w:body>";
    for (const DocxParagraph& p : paragraphs) {
        body += "<w:p>";
        // Paragraph properties come before the run, as the format orders them.
        if (!p.style.empty()) body += "<w:pPr><w:pStyle w:val=\"" + p.style + "\"/></w:pPr>";
        body += "<w:r>";
        // The unit is half a point: 24 means 12 pt. Zero leaves the size out.
        if (p.halfPoints > 0)
            body += "<w:rPr><w:sz w:val=\"" + std::to_string(p.halfPoints) + "\"/></w:rPr>";
        body += "<w:t xml:space=\"preserve\">" + escaped(p.text) + "</w:t></w:r></w:p>";
    }
    body += "</w:body></w:document>";
    std::vector<std::pair<std::string, Piece>> parts{{"word/document.xml", text(body)}};
    if (!title.empty())
        parts.emplace_back(
            "docProps/core.xml",
            text("<?xml version=\"1.0\" encoding=\"UTF-8\"?><cp:coreProperties "
                 "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                 "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
                 escaped(title) + "</dc:title></cp:coreProperties>"));
    writeZip(path, parts);
}

void writeInflatingDocx(const std::filesystem::path& path, std::size_t inflated) {
    const Piece body = [inflated](const auto& put) {
        put(std::string("<w:document ") + wordNamespace + "><w:body><w:p><w:r><w:t>");
        const std::string words(1 << 16, 'a');
        // For 1,048,576 this puts 16 pieces of 65,536 letters; the 256 added to the hint leaves
        // room for the markup around them.
        for (std::size_t made = 0; made < inflated; made += words.size()) put(words);
        put("</w:t></w:r></w:p></w:body></w:document>");
    };
    writeZip(path, {{"word/document.xml", body}}, inflated + 256);
}

}  // namespace osmerin::testing
