// The local document site: answers like a standards-document website.
#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "docsite/catalogue.h"
#include "docsite/server.h"

#ifndef OSMERIN_CATALOGUE
#error "OSMERIN_CATALOGUE must name the default catalogue"
#endif

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: osmerin-docsite [--host ADDRESS] [--port PORT] [--catalogue FILE]\n"
                 "Serves on 127.0.0.1:8000 unless told otherwise.\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string host = "127.0.0.1";
    int port = 8000;
    std::string cataloguePath = OSMERIN_CATALOGUE;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--host") == 0 && hasValue) {
            host = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            try {
                port = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return usage();
            }
        } else if (std::strcmp(argv[i], "--catalogue") == 0 && hasValue) {
            cataloguePath = argv[++i];
        } else {
            return usage();
        }
    }
    try {
        const auto catalogue = osmerin::docsite::loadCatalogue(cataloguePath);
        httplib::Server server;
        osmerin::docsite::addRoutes(server, catalogue);
        std::fprintf(stderr, "osmerin-docsite: %zu standards on http://%s:%d/\n", catalogue.size(),
                     host.c_str(), port);
        if (!server.listen(host, port)) {
            std::fprintf(stderr, "osmerin-docsite: cannot listen on %s:%d\n", host.c_str(), port);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "osmerin-docsite: %s\n", error.what());
        return 1;
    }
    return 0;
}
