/*
 * Queues a finished Reply on its connection, as a file download or as a body held in memory.
 * pageReply makes the Reply for a page, encoding the HTML to match the charset its type names.
 */
#include "docsite/reply.h"

#include <microhttpd.h>

#include "docsite/file_response.h"
#include "docsite/gb2312_encode.h"
#include "docsite/mhd_answer.h"

namespace osmerin::docsite {

Reply pageReply(std::string_view html, unsigned status) {
    return Reply{.status = status,
                 .body = encodeGB2312(html),
                 .type = "text/html; charset=gb2312",
                 .headers = {},
                 .download = std::nullopt};
}

bool queueReply(MHD_Connection* connection, Reply reply) {
    // A download comes first: the reply's own status, body, type and headers are then not used.
    if (reply.download) return queueDownload(connection, std::move(*reply.download));
    // The body is copied because reply ends with this function, while the response may be sent
    // later.
    MHD_Response* response = reply.body.empty()
                                 ? emptyResponse()
                                 : MHD_create_response_from_buffer(
                                       reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return false;
    if (!reply.type.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type.c_str());
    for (const auto& [name, value] : reply.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    return queueResponse(connection, reply.status, response);
}

}  // namespace osmerin::docsite
