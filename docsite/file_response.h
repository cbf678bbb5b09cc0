// A library document's file as a browser downloads it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace httplib {
struct Response;
}

namespace osmerin::docsite {

// "attachment" with the UTF-8 name (RFC 6266 filename*) and an ASCII
// fallback for older browsers: the name itself when it is plain ASCII,
// else the standard number with the file's extension.
std::string contentDisposition(std::string_view utf8Name, std::string_view number);

// The media type of a file, by its extension.
std::string contentType(const std::filesystem::path& file);

// Streams the open file `fd` (which the response then owns) with its type,
// length and name; byte ranges are answered too, so downloads can resume.
void sendFile(httplib::Response& response, int fd, const std::filesystem::path& file,
              std::string_view number);

}  // namespace osmerin::docsite
