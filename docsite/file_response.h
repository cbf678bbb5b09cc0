// A library document's file as a browser downloads it: whole, one byte
// range of it, or "not modified", with validators so a download resumes
// only on the same file.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "docsite/library.h"

struct MHD_Connection;

namespace osmerin::docsite {

// "attachment" with the UTF-8 name (RFC 6266 filename*) and an ASCII
// fallback for older browsers: the name itself when it is plain ASCII,
// else the standard number with the file's extension.
std::string contentDisposition(std::string_view utf8Name, std::string_view number);

// The media type of a file, by its extension.
std::string contentType(const std::filesystem::path& file);

// A strong validator: it changes whenever the file's content may have.
std::string entityTag(const struct stat& status);

// Queues the answer to a GET or HEAD of `document` on `connection`, as its
// Range and conditional headers ask; the answer then owns the open file.
bool queueDownload(MHD_Connection* connection, LibraryIndex::OpenDocument document);

}  // namespace osmerin::docsite
