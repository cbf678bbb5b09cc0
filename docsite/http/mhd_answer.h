// Answers handed to libmicrohttpd, for the routes and the downloads alike.
#pragma once

struct MHD_Connection;
struct MHD_Response;

namespace osmerin::docsite {

// The socket a connection is on, -1 when it cannot be told.
int socketOf(MHD_Connection* connection);

// An answer without a body.
MHD_Response* emptyResponse();

// Queues `response` on `connection` with `status` and lets go of it; false
// when it could not be made (null) or queued.
bool queueResponse(MHD_Connection* connection, unsigned status, MHD_Response* response);

}  // namespace osmerin::docsite
