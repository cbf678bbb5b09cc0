#include "docsite/http/mhd_answer.h"

#include <microhttpd.h>

namespace osmerin::docsite {

MHD_Response* emptyResponse() {
    return MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
}

bool queueResponse(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    if (response == nullptr) return false;
    const bool queued = MHD_queue_response(connection, status, response) == MHD_YES;
    MHD_destroy_response(response);
    return queued;
}

}  // namespace osmerin::docsite
