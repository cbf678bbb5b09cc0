// The local document site: answers like a standards-document website.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "docsite/catalogue.h"
#include "docsite/library.h"
#include "docsite/site_server.h"

#ifndef OSMERIN_CATALOGUE
#error "OSMERIN_CATALOGUE must name the default catalogue"
#endif

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: osmerin-docsite [--host ADDRESS] [--port PORT]\n"
                 "                       [--library FOLDER | --catalogue FILE]\n"
                 "Serves on 127.0.0.1:8000 unless told otherwise. --library serves the\n"
                 "standard documents in FOLDER, found by the numbers their names start with;\n"
                 "without it, the sample standards of the catalogue are served.\n");
    return 2;
}

// One set serves both to block the signals and to wait for them, so the two cannot drift apart.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

// Reads the options, loads a catalogue or opens a library, starts the server and then waits for a
// stop signal. Returns 0 after such a signal, 1 when an exception or a missing folder ends it, and
// 2 for a wrong command line. The server is declared after the catalogue and library it is given,
// so it is destroyed before them.
int main(int argc, char* argv[]) {
    std::string host = "127.0.0.1";
    int port = 8000;
    std::string cataloguePath;
    std::string libraryFolder;
    for (int i = 1; i < argc; ++i) {
        // An option that stands last without its value matches no branch below and ends in the
        // usage text.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--host") == 0 && hasValue) {
            host = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            try {
                // Throws for text that starts with no number and for one too large for an int.
                port = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return usage();
            }
            // Zero passes; the address printed later takes its port from the server, not from this
            // value.
            if (port < 0 || port > 65535) return usage();
        } else if (std::strcmp(argv[i], "--catalogue") == 0 && hasValue) {
            cataloguePath = argv[++i];
        } else if (std::strcmp(argv[i], "--library") == 0 && hasValue) {
            libraryFolder = argv[++i];
        } else {
            return usage();
        }
    }
    // Sample standards are never listed beside a person's own files.
    if (!cataloguePath.empty() && !libraryFolder.empty()) return usage();
    // With --library the path stays empty, which is what keeps the catalogue from being loaded
    // below.
    if (libraryFolder.empty() && cataloguePath.empty()) cataloguePath = OSMERIN_CATALOGUE;

    // Signals are taken by sigtimedwait alone, never by the server's threads
    // (which inherit this mask); a client that goes away is no signal.
    const sigset_t stopping = stopSignals();
    // Has to come before the library and the server are made: a thread started earlier would leave
    // these signals unblocked, and their default action would end the process without running
    // destructors.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    // Writing to a closed connection then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    osmerin::docsite::raiseOpenFileLimit();
    try {
        std::vector<osmerin::docsite::Standard> catalogue;
        if (!cataloguePath.empty()) catalogue = osmerin::docsite::loadCatalogue(cataloguePath);
        std::unique_ptr<osmerin::docsite::Library> library;
        if (!libraryFolder.empty()) {
            if (!std::filesystem::is_directory(libraryFolder)) {
                std::fprintf(stderr, "osmerin-docsite: no folder %s\n", libraryFolder.c_str());
                return 1;
            }
            library = std::make_unique<osmerin::docsite::Library>(libraryFolder);
        } else {
            std::fprintf(stderr, "osmerin-docsite: %zu sample standards from %s\n",
                         catalogue.size(), cataloguePath.c_str());
        }
        // Listens at once; the folder is indexed behind it.
        const osmerin::docsite::SiteServer server(catalogue, library.get(), host, port);
        std::fprintf(stderr, "osmerin-docsite: serving on http://%s:%d/\n", host.c_str(),
                     server.port());
        if (host != "127.0.0.1" && host != "localhost" && host != "::1")
            std::fprintf(stderr,
                         "osmerin-docsite: serving on %s, not only this machine: other machines "
                         "that reach it can search and download\n",
                         host.c_str());
        // With a catalogue there is nothing to count, and the loop never touches the null library.
        bool counted = library == nullptr;
        const timespec second{1, 0};
        // Gives -1 when a second passes without a signal, so the loop goes round; a signal's
        // number is positive and ends it.
        while (sigtimedwait(&stopping, nullptr, &second) < 0) {
            if (counted) continue;
            // Asked with no wait of its own, about once a second, until there is an index; the
            // count is then printed once.
            if (const auto index = library->index(std::chrono::milliseconds(0))) {
                std::fprintf(stderr,
                             "osmerin-docsite: %zu documents in %s; %zu files whose names hold "
                             "no standard number skipped\n",
                             index->size(), libraryFolder.c_str(), index->skipped());
                counted = true;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "osmerin-docsite: %s\n", error.what());
        return 1;
    }
    return 0;
}
