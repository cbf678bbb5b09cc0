/*
 * Answers a file request over libmicrohttpd, with the whole file, one byte range, or just a status
 * when the request's conditions call for it. queueFile makes a tag from the file's status, and
 * plan weighs that tag, the change time and the Range header to choose a status and a span of
 * bytes. The response then sends that span from the descriptor, while ConnectionWatch holds a
 * duplicate so it can notice a file that shrinks midway. queueFile owns the descriptor it is given
 * and closes it itself where no response takes it over.
 */
#include "docsite/http/file_response.h"

#include <microhttpd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

#include "docsite/http/byte_ranges.h"
#include "docsite/http/connection_watch.h"
#include "docsite/http/http_date.h"
#include "docsite/http/http_field.h"
#include "docsite/http/mhd_answer.h"
#include "site/addresses.h"

namespace osmerin::docsite {
namespace {

// A name without a dot gives an empty extension, which matches no entry in contentType's table.
std::string lowerExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    std::string extension(dot == std::string_view::npos ? "" : name.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return extension;
}

std::string_view withoutWeakMark(std::string_view tag) {
    return tag.starts_with("W/") ? tag.substr(2) : tag;
}

// If-Match or If-None-Match: "*" or a list of tags, compared strongly (a
// weak tag never matches) or weakly.
bool matchesAnyTag(std::string_view list, std::string_view tag, bool strongly) {
    if (withoutBlanks(list) == "*") return true;
    // The bound is inclusive because at may equal the list's size after a trailing comma; the next
    // step takes it past the end. Cutting at commas is enough to find a tag from entityTag, which
    // holds none.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string_view listed = withoutBlanks(list.substr(at, comma - at));
        // In a strong comparison a listed weak tag keeps its W/, so it cannot equal a tag that
        // starts with a quote.
        if ((strongly ? listed : withoutWeakMark(listed)) == tag) return true;
        at = comma + 1;
    }
    return false;
}

// If-Range: a tag compared strongly, or the exact date of the last change.
bool stillCurrent(std::string_view ifRange, std::string_view tag, std::time_t modified) {
    ifRange = withoutBlanks(ifRange);
    // A weak tag is sent here too and never equals the strong one, so plan leaves the range aside
    // and sends the whole file.
    if (ifRange.starts_with('"') || ifRange.starts_with("W/")) return ifRange == tag;
    const auto date = parseHttpDate(ifRange);
    // Equality, not "no later than": a file put back with an older date is a different file, and
    // joining a part of it to the client's copy would spoil the download. A date that cannot be
    // read counts as not current.
    return date && *date == modified;
}

std::optional<std::string_view> header(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    // Keeps an absent header apart from an empty one. The view points into the connection's own
    // memory, so it must not outlive the request.
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

// What the answer holds of the file: its status, and which bytes.
struct Plan {
    // A plan given a status alone keeps length 0, which queueFile takes as having no bytes of the
    // file to send.
    unsigned status = MHD_HTTP_OK;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

Plan plan(MHD_Connection* connection, const struct stat& status, std::string_view tag) {
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // Whole seconds, because HTTP dates carry no fraction; with the nanoseconds kept, a file could
    // look newer than its own Last-Modified.
    const std::time_t modified = status.st_mtim.tv_sec;
    // In the order RFC 9110 gives (13.2.2).
    if (const auto ifMatch = header(connection, MHD_HTTP_HEADER_IF_MATCH)) {
        // The date headers are looked at just when the matching tag header is absent, here and for
        // If-None-Match below, since the tag is the more exact of the two.
        if (!matchesAnyTag(*ifMatch, tag, true)) return {MHD_HTTP_PRECONDITION_FAILED};
    } else if (const auto since = header(connection, MHD_HTTP_HEADER_IF_UNMODIFIED_SINCE)) {
        const auto date = parseHttpDate(*since);
        if (date && modified > *date) return {MHD_HTTP_PRECONDITION_FAILED};
    }
    if (const auto ifNoneMatch = header(connection, MHD_HTTP_HEADER_IF_NONE_MATCH)) {
        if (matchesAnyTag(*ifNoneMatch, tag, false)) return {MHD_HTTP_NOT_MODIFIED, 0, size};
    } else if (const auto since = header(connection, MHD_HTTP_HEADER_IF_MODIFIED_SINCE)) {
        const auto date = parseHttpDate(*since);
        if (date && modified <= *date) return {MHD_HTTP_NOT_MODIFIED, 0, size};
    }
    const auto range = header(connection, MHD_HTTP_HEADER_RANGE);
    const auto ifRange = header(connection, MHD_HTTP_HEADER_IF_RANGE);
    // Without If-Range a range is always considered; with it, just while the client's copy is
    // still this file. Otherwise, or when answerRange ignores the header, control falls through to
    // the full 200.
    if (range && (!ifRange || stillCurrent(*ifRange, tag, modified))) {
        const RangeAnswer answer = answerRange(*range, size);
        if (answer.kind == RangeAnswer::unsatisfiable) return {MHD_HTTP_RANGE_NOT_SATISFIABLE};
        // Both ends are inclusive, hence the 1: bytes 200 to 299 make a length of 100.
        if (answer.kind == RangeAnswer::part)
            return {MHD_HTTP_PARTIAL_CONTENT, answer.first, answer.last - answer.first + 1};
    }
    return {MHD_HTTP_OK, 0, size};
}

}  // namespace

bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

std::string contentDisposition(std::string_view utf8Name, std::string_view asciiName,
                               bool inBrowser) {
    // The plain name stands between quotes unescaped, so a name holding a quote or backslash gives
    // way to asciiName as well. The full name still follows in filename*.
    const std::string_view plain = isPlainAscii(utf8Name) ? utf8Name : asciiName;
    return std::string(inBrowser ? "inline" : "attachment") + "; filename=\"" + std::string(plain) +
           "\"; filename*=UTF-8''" +
           addresses::percentEncoded(utf8Name, "!#$&+^`|");  // RFC 5987's attr-char
}

std::string contentType(std::string_view name) {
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
    const std::string extension = lowerExtension(name);
    // Entries must be in lower case, as the extension has been folded before it is compared.
    for (const auto& [ending, type] : types)
        if (extension == ending) return std::string(type);
    return "application/octet-stream";
}

// Inode, size and change time in hex: a file replaced by another shows in the first, an edit in
// the others. Nanoseconds tell apart two edits in one second. Inode 16, 4096 bytes and a time of 1
// s and 5 ns give "10-1000-3b9aca05", quotes included, as plan compares tags with their quotes.
std::string entityTag(const struct stat& status) {
    char tag[64];
    const auto nanoseconds =
        static_cast<unsigned long long>(status.st_mtim.tv_sec) * 1000000000ULL +
        static_cast<unsigned long long>(status.st_mtim.tv_nsec);
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx\"",
                  static_cast<unsigned long long>(status.st_ino),
                  static_cast<unsigned long long>(status.st_size), nanoseconds);
    return tag;
}

bool queueFile(MHD_Connection* connection, FileToSend file, ConnectionWatch& watch) {
    const std::string tag = entityTag(file.status);
    const Plan answer = plan(connection, file.status, tag);
    MHD_Response* response = nullptr;
    // A 304 says the length a 200 would have (RFC 9110, 8.6); the server
    // sends no body with it.
    const bool holdsFile =
        (answer.status == MHD_HTTP_OK || answer.status == MHD_HTTP_PARTIAL_CONTENT ||
         answer.status == MHD_HTTP_NOT_MODIFIED) &&
        answer.length > 0;
    // Reached for 412 and 416, and also for an empty file, whose 200 or 304 has no bytes to offer.
    // No response will own the descriptor here, so it is closed at once.
    if (!holdsFile) {
        ::close(file.fd);
        response = emptyResponse();
    } else {
        // Sent from the page cache by sendfile; the response closes the
        // file when it is done.
        response = MHD_create_response_from_fd_at_offset64(answer.length, file.fd, answer.first);
        // The response takes the descriptor over only if it was created, so on failure it is still
        // ours to close.
        if (response == nullptr) {
            ::close(file.fd);
            return false;
        }
        if (answer.status != MHD_HTTP_NOT_MODIFIED) {
            // The watch closes its descriptor on its own schedule and the response closes the
            // other, so they need one each; sharing would close the same number twice, perhaps
            // after it had been given to another file. A 304 sends no body and is not watched.
            const int watched = ::dup(file.fd);
            if (watched < 0) {
                // Destroying the response closes file.fd too, so it must not be closed again here.
                MHD_destroy_response(response);
                return false;
            }
            // The end is exclusive: for bytes 200 to 299 it is 300, the size below which the watch
            // cuts the download off.
            watch.sending(socketOf(connection), watched, answer.first + answer.length);
        }
    }
    if (response == nullptr) return false;
    const auto size = static_cast<std::uint64_t>(file.status.st_size);
    MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, tag.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_LAST_MODIFIED,
                            httpDate(file.status.st_mtim.tv_sec).c_str());
    if (answer.status == MHD_HTTP_RANGE_NOT_SATISFIABLE) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                                ("bytes */" + std::to_string(size)).c_str());
    } else if (answer.status != MHD_HTTP_NOT_MODIFIED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                contentType(file.name).c_str());
        MHD_add_response_header(
            response, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
            contentDisposition(file.name, file.asciiName, file.inBrowser).c_str());
        // A file shown in the browser (a PDF, plain text) is taken for what
        // its type says, never sniffed into a page of the site's.
        if (file.inBrowser) MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    }
    // Turns first and length back into an inclusive end: 200 and 100 in a file of 1000 bytes give
    // "bytes 200-299/1000".
    if (answer.status == MHD_HTTP_PARTIAL_CONTENT)
        MHD_add_response_header(
            response, MHD_HTTP_HEADER_CONTENT_RANGE,
            ("bytes " + std::to_string(answer.first) + "-" +
             std::to_string(answer.first + answer.length - 1) + "/" + std::to_string(size))
                .c_str());
    return queueResponse(connection, answer.status, response);
}

}  // namespace osmerin::docsite
