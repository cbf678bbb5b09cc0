#include "docsite/web/reply.h"

#include <microhttpd.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "docsite/http/file_response.h"
#include "docsite/http/mhd_answer.h"
#include "docsite/names/standard_number.h"
#include "docsite/text/encodings.h"

namespace osmerin::docsite {

Reply pageReply(std::string_view html, unsigned status) {
    return Reply{.status = status,
                 .body = encodeGB2312(html),
                 .type = "text/html; charset=gb2312",
                 .headers = {},
                 .download = std::nullopt,
                 .inBrowser = false,
                 .sentFrom = {}};
}

namespace {

// What a download is saved as: the file's own name, and for browsers that
// read no UTF-8 name its standard number (or "document", when it has none)
// with the file's extension.
FileToSend fileToSend(OpenDocument document, bool inBrowser) {
    std::string name = utf8OrGb18030Text(document.path.filename().native());
    std::string ascii = document.number.empty() ? "document" : document.number;
    std::replace(ascii.begin(), ascii.end(), '/', '_');
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && isPlainAscii(std::string_view(name).substr(dot)))
        ascii += name.substr(dot);
    return FileToSend{document.file.release(), document.status, std::move(name), std::move(ascii),
                      inBrowser};
}

// A download left to the proxy in front: its address there and the
// headers the proxy keeps, no body.
Reply handedToProxy(Reply reply) {
    const FileToSend file = fileToSend(std::move(*reply.download), reply.inBrowser);
    ::close(file.fd);
    reply.download.reset();
    reply.headers.emplace_back("X-Accel-Redirect", reply.sentFrom);
    reply.headers.emplace_back(MHD_HTTP_HEADER_CONTENT_TYPE, contentType(file.name));
    reply.headers.emplace_back(MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                               contentDisposition(file.name, file.asciiName, file.inBrowser));
    return reply;
}

}  // namespace

bool queueReply(MHD_Connection* connection, Reply reply, ConnectionWatch& watch) {
    if (reply.download && !reply.sentFrom.empty()) reply = handedToProxy(std::move(reply));
    if (reply.download)
        return queueFile(connection, fileToSend(std::move(*reply.download), reply.inBrowser),
                         watch);
    MHD_Response* response = nullptr;
    if (reply.body.empty()) {
        response = emptyResponse();
    } else {
        // Handed over, not copied: a long result page is a quarter of a
        // megabyte.
        auto body = std::make_unique<std::string>(std::move(reply.body));
        response = MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), body->data(),
            [](void* given) { delete static_cast<std::string*>(given); }, body.get());
        if (response != nullptr) body.release();
    }
    if (response == nullptr) return false;
    if (!reply.type.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type.c_str());
    for (const auto& [name, value] : reply.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    return queueResponse(connection, reply.status, response);
}

}  // namespace osmerin::docsite
