/*
 * Answers a download over httplib with the contents of an open file and the headers that name and
 * type it. sendFile takes over the descriptor, sets the headers with contentDisposition and
 * contentType, and registers a reader that httplib calls for one piece after another. The
 * descriptor lives in a shared OpenFile, so it stays open as long as that reader does, which is
 * after sendFile itself has returned.
 */
#include "docsite/file_response.h"

#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "docsite/standard_number.h"

namespace osmerin::docsite {
namespace {

// Quotes and backslashes are refused because the text is put between quotes in a header without
// escaping. Control characters, line breaks among them, fail too; empty text passes.
bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

// RFC 5987's attr-char stays; every other byte is %XX.
std::string percentEncoded(std::string_view utf8) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : utf8) {
        // A char may be signed, so the shift and mask below work on the unsigned value to keep the
        // index into hex within 0 to 15. The three bytes of "标" come out as %E6%A0%87.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') ||
                           std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // Folds ASCII letters alone, whatever the locale, so ".PDF" finds the ".pdf" entry in
    // contentType.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return extension;
}

// Closes the file when the last copy of the response's reader goes.
struct OpenFile {
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

}  // namespace

std::string contentDisposition(std::string_view utf8Name, std::string_view number) {
    std::string fallback(utf8Name);
    if (!isPlainAscii(fallback)) {
        // A name such as "标准.pdf" with the number "GB/T 1-2000" gives "GB_T 1-2000.pdf": the slash
        // would read as a path separator, and the extension is kept if it is plain itself.
        fallback = std::string(number);
        std::replace(fallback.begin(), fallback.end(), '/', '_');
        const auto dot = utf8Name.rfind('.');
        if (dot != std::string_view::npos && isPlainAscii(utf8Name.substr(dot)))
            fallback += utf8Name.substr(dot);
    }
    return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" +
           percentEncoded(utf8Name);
}

std::string contentType(const std::filesystem::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types = {{
        {".pdf", "application/pdf"},
        {".doc", "application/msword"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xls", "application/vnd.ms-excel"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".txt", "text/plain"},
        {".htm", "text/html"},
        {".html", "text/html"},
        {".zip", "application/zip"},
        {".rar", "application/vnd.rar"},
        {".7z", "application/x-7z-compressed"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".tif", "image/tiff"},
    }};
    const std::string extension = lowerExtension(file);
    for (const auto& [ending, type] : types)
        if (extension == ending) return std::string(type);
    return "application/octet-stream";
}

void sendFile(httplib::Response& response, int fd, const std::filesystem::path& file,
              std::string_view number) {
    // Shared because httplib holds the reader in a std::function, which must be copyable, while
    // OpenFile is not. From here on the caller must not close fd.
    auto open = std::make_shared<OpenFile>(fd);
    struct stat status {};
    fstat(fd, &status);
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("Content-Disposition",
                        contentDisposition(fileNameText(file.filename().native()), number));
    // No reader is registered for an empty file, so open is the last owner and closes the
    // descriptor on return.
    if (status.st_size == 0) return response.set_content(std::string(), contentType(file));
    // Read a piece at a time as the connection takes it: never the whole file.
    response.set_content_provider(
        static_cast<std::size_t>(status.st_size), contentType(file),
        [open](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            // pread takes its own offset and leaves the file position alone, so a piece depends on
            // nothing read before it. The smaller of length and the buffer keeps a piece inside
            // what httplib asked for.
            const ssize_t n = pread(open->fd, buffer, std::min(length, sizeof buffer),
                                    static_cast<off_t>(offset));
            // Nothing left to read, as when the file has shrunk since it was measured, or a read
            // error: false makes httplib give up the transfer.
            if (n <= 0) return false;
            sink.write(buffer, static_cast<std::size_t>(n));
            return true;
        });
}

}  // namespace osmerin::docsite
