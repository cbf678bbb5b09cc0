/*
 * Serves the site on a thread of its own: the constructor returns once the server runs, and the
 * destructor stops the server before joining the thread.
 */
#include "tests/support/running_site.h"

#include "docsite/server.h"

namespace osmerin::testing {

RunningSite::RunningSite(const std::vector<docsite::Standard>& catalogue,
                         const docsite::Library* library) {
    docsite::addRoutes(server_, catalogue, library);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
}

RunningSite::~RunningSite() {
    server_.stop();
    thread_.join();
}

}  // namespace osmerin::testing
