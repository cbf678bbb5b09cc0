/*
 * Small wrappers around libmicrohttpd that turn its null and MHD_YES results into plain values and
 * keep the release of a response in one place.
 */
#include "docsite/http/mhd_answer.h"

#include <microhttpd.h>

namespace osmerin::docsite {

int socketOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info != nullptr ? info->connect_fd : -1;
}

MHD_Response* emptyResponse() {
    return MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
}

bool queueResponse(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    if (response == nullptr) return false;
    const bool queued = MHD_queue_response(connection, status, response) == MHD_YES;
    // Queueing takes a reference of its own, so ours is dropped whether it worked or not.
    MHD_destroy_response(response);
    return queued;
}

}  // namespace osmerin::docsite
