// The local document site: answers like a standards-document website.
#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "docsite/catalogue.h"
#include "docsite/library.h"
#include "docsite/server.h"

#ifndef OSMERIN_CATALOGUE
#error "OSMERIN_CATALOGUE must name the default catalogue"
#endif

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: osmerin-docsite [--host ADDRESS] [--port PORT] [--catalogue FILE]\n"
                 "                       [--library FOLDER]\n"
                 "Serves on 127.0.0.1:8000 unless told otherwise. --library serves the\n"
                 "standard documents in FOLDER, found by the numbers their names start with.\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string host = "127.0.0.1";
    int port = 8000;
    std::string cataloguePath = OSMERIN_CATALOGUE;
    std::string libraryFolder;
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
        } else if (std::strcmp(argv[i], "--library") == 0 && hasValue) {
            libraryFolder = argv[++i];
        } else {
            return usage();
        }
    }
    try {
        const auto catalogue = osmerin::docsite::loadCatalogue(cataloguePath);
        std::unique_ptr<osmerin::docsite::Library> library;
        if (!libraryFolder.empty()) {
            if (!std::filesystem::is_directory(libraryFolder)) {
                std::fprintf(stderr, "osmerin-docsite: no folder %s\n", libraryFolder.c_str());
                return 1;
            }
            library = std::make_unique<osmerin::docsite::Library>(libraryFolder);
            const auto index = library->index();
            std::fprintf(stderr,
                         "osmerin-docsite: %zu documents in %s; %zu files whose names hold no "
                         "standard number skipped\n",
                         index->size(), libraryFolder.c_str(), index->skipped());
        }
        httplib::Server server;
        osmerin::docsite::addRoutes(server, catalogue, library.get());
        std::fprintf(stderr, "osmerin-docsite: %zu standards on http://%s:%d/\n", catalogue.size(),
                     host.c_str(), port);
        if (host != "127.0.0.1" && host != "localhost" && host != "::1")
            std::fprintf(stderr,
                         "osmerin-docsite: serving on %s, not only this machine: other machines "
                         "that reach it can search and download\n",
                         host.c_str());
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
