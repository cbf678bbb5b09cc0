// A file as a browser downloads it: whole, one byte range of it, or "not
// modified", with validators so a download resumes only on the same file.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

struct MHD_Connection;

namespace osmerin::docsite {

class ConnectionWatch;

// An open file to send, and the names it is saved by.
struct FileToSend {
    int fd;                 // handed over: closed once the answer is done with it
    struct stat status;     // of the open file
    std::string name;       // UTF-8
    std::string asciiName;  // for browsers that read no UTF-8 name, when `name` is not ASCII
    // Shown in the browser itself rather than saved: a PDF read online.
    bool inBrowser = false;
};

// Whether a name can stand as it is in a quoted ASCII filename.
bool isPlainAscii(std::string_view name);

// "attachment" (or "inline", to be shown in the browser) with the UTF-8
// name (RFC 6266 filename*) and an ASCII one for older browsers: the name
// itself when it is plain ASCII, else `asciiName`.
std::string contentDisposition(std::string_view utf8Name, std::string_view asciiName,
                               bool inBrowser = false);

// The media type of a file, by its name's extension.
std::string contentType(std::string_view name);

// A strong validator: it changes whenever the file's content may have.
std::string entityTag(const struct stat& status);

// Queues the answer to a GET or HEAD of `file` on `connection`, as its
// Range and conditional headers ask, sent with sendfile and watched by
// `watch` for the file becoming shorter; the file is closed on every path.
bool queueFile(MHD_Connection* connection, FileToSend file, ConnectionWatch& watch);

}  // namespace osmerin::docsite
