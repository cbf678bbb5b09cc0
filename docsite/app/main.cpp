// The local document site: answers like a standards-document website.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "docsite/library/catalogue.h"
#include "docsite/library/folder_access.h"
#include "docsite/library/library.h"
#include "docsite/library/replica.h"
#include "docsite/library/store_place.h"
#include "docsite/web/site_server.h"

#ifndef OSMERIN_CATALOGUE
#error "OSMERIN_CATALOGUE must name the default catalogue"
#endif

namespace {

// Goes to stdout for --help, which succeeds, and to stderr for a command line that is refused.
void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: osmerin-docsite [--host ADDRESS] [--port PORT]\n"
                 "                       [--library FOLDER [--names-only | --no-ocr]\n"
                 "                        [--snapshot DIR] [--accel-redirect PREFIX] |\n"
                 "                        --replica DIR --library FOLDER\n"
                 "                        [--accel-redirect PREFIX] |\n"
                 "                        --catalogue FILE]\n"
                 "Serves on 127.0.0.1:8000 unless told otherwise. --library serves the\n"
                 "documents in FOLDER and its subfolders, found by the standard number their\n"
                 "names hold, wherever it stands in the name (\"GB 50016-2014 ...pdf\",\n"
                 "\"001-...-JTG1001-2017.pdf\"); the page /skipped.htm names the files not\n"
                 "served and why. Files of document formats without a number are found by\n"
                 "the words of their titles, as every document is. PDFs are read behind\n"
                 "that, each in a contained reader of its own (osmerin-read): a cover's\n"
                 "number and title fill in what a name lacks, and the words of the text find\n"
                 "it too; /unread.htm names the documents that could not be read and why.\n"
                 "A cover that is a scan is read by OCR (Tesseract's Chinese model, where\n"
                 "installed; --no-ocr turns it off), and its title marked as such.\n"
                 "--names-only reads no document. What is known of the folder is kept in\n"
                 "~/.cache/osmerin (a service's own cache folder), so that a restart reads\n"
                 "no title or document again. Without --library, the sample standards of\n"
                 "the catalogue are served. Behind nginx, --accel-redirect PREFIX (its\n"
                 "internal location's path, ending in /) leaves each download to nginx:\n"
                 "the answer names PREFIX and the file's path in FOLDER (X-Accel-Redirect).\n"
                 "--snapshot DIR keeps a snapshot of what is known of FOLDER in DIR, anew\n"
                 "soon after each change, for replicas. --replica DIR serves the newest\n"
                 "snapshot in DIR, and each newer one once it is whole, without reading\n"
                 "FOLDER itself: FOLDER is only where its files are sent from.\n");
}

// Status 2 marks a wrong command line, apart from the 1 that main returns when starting or serving
// fails.
int usage() {
    printUsage(stderr);
    return 2;
}

// Called through the library's `firstRead` setting. A folder that could not be read has a problem
// text and gets no counts, which would look like an empty folder.
void tellFirstReading(const std::string& folder, const osmerin::docsite::LibraryIndex& index) {
    if (!index.problem().empty()) {
        std::fprintf(stderr, "osmerin-docsite: cannot read %s: %s\n", folder.c_str(),
                     index.problem().c_str());
        return;
    }
    std::fprintf(stderr,
                 "osmerin-docsite: %zu documents in %s; %zu files not served (their reasons are "
                 "on the page /skipped.htm)\n",
                 index.size(), folder.c_str(), index.skipped().size());
}

// Also handed to the library and the replica as their `tell` setting. The line is written in one
// call, so that lines from different threads do not mix.
void tell(const std::string& line) {
    std::fprintf(stderr, "osmerin-docsite: %s\n", line.c_str());
}

// The folder's library, indexed behind the server; its snapshots kept in
// `snapshots` where given.
std::unique_ptr<osmerin::docsite::Library> startLibrary(const std::string& folder, bool readPages,
                                                        bool ocr, const std::string& snapshots) {
    // A folder that is missing or closed is served all the same: its pages
    // say so, and it is read once it can be.
    if (const std::string trouble = osmerin::docsite::accessTrouble(folder); !trouble.empty())
        tell(trouble);
    // The callback holds its own copy of the folder's name, since it may run after this function
    // has returned and its arguments are gone.
    osmerin::docsite::LibrarySettings settings;
    settings.firstRead = [folder](const osmerin::docsite::LibraryIndex& index) {
        tellFirstReading(folder, index);
    };
    settings.store = osmerin::docsite::storePathFor(folder);
    settings.tell = tell;
    // With --names-only the reader settings stay at their defaults and no reader program is looked
    // for.
    if (readPages) {
        std::error_code error;
        // The link /proc/self/exe leads to the running program's real path, however it was
        // started, and the reader is looked for from there. With an error code given, a link that
        // cannot be read yields an empty path instead of an exception.
        settings.reader =
            osmerin::docsite::readersBeside(std::filesystem::read_symlink("/proc/self/exe", error));
        settings.reader.ocr = ocr;
        if (settings.reader.program.empty())
            tell(
                "no document reader (osmerin-read) is installed; documents are found by their "
                "names alone");
    }
    // Only the last folder of the path is made, and one that exists keeps its mode. A failure is
    // told but does not stop the site, and the path is passed on all the same.
    if (!snapshots.empty()) {
        // Closed to other accounts' writes; those that serve it read it.
        if (mkdir(snapshots.c_str(), 0755) != 0 && errno != EEXIST)
            tell("cannot make " + snapshots + " (" + std::strerror(errno) + ")");
        settings.snapshots = snapshots;
    }
    return std::make_unique<osmerin::docsite::Library>(folder, std::move(settings));
}

// One set serves both to block the signals and to wait for them; a signal in only one of the two
// would either end the process at once or never be taken.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

// Reads the options, refuses combinations that make no sense, then blocks the stop signals before
// any thread starts. After that it picks one source of documents (a library, a replica or the
// sample catalogue), puts the server in front of it and sleeps until a stop signal comes. Returns
// 0 after a signal or --help, 2 for a wrong command line and 1 for an exception.
int main(int argc, char* argv[]) {
    std::string host = "127.0.0.1";
    int port = 8000;
    std::string cataloguePath;
    std::string libraryFolder;
    // This and `ocr` reach only startLibrary; with a replica or a catalogue their options are
    // accepted and change nothing.
    bool readPages = true;
    bool ocr = true;
    std::string accelRedirect;
    std::string snapshots;
    std::string replicaOf;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but stands last matches no branch and ends in usage(). The
        // next word is taken whatever it looks like: "--host --port" makes "--port" the host.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--host") == 0 && hasValue) {
            host = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            try {
                // std::stoi throws both for text that is no number and for one too large for an
                // int; the range check after it handles the rest. Port 0 is let through.
                port = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return usage();
            }
            if (port < 0 || port > 65535) return usage();
        } else if (std::strcmp(argv[i], "--catalogue") == 0 && hasValue) {
            cataloguePath = argv[++i];
        } else if (std::strcmp(argv[i], "--library") == 0 && hasValue) {
            libraryFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--names-only") == 0) {
            readPages = false;
        } else if (std::strcmp(argv[i], "--no-ocr") == 0) {
            ocr = false;
        } else if (std::strcmp(argv[i], "--snapshot") == 0 && hasValue) {
            snapshots = argv[++i];
        } else if (std::strcmp(argv[i], "--replica") == 0 && hasValue) {
            replicaOf = argv[++i];
        } else if (std::strcmp(argv[i], "--accel-redirect") == 0 && hasValue) {
            // "/library-files/" passes, "/library-files" does not: the file's path is joined on
            // directly, so the closing slash has to be there.
            accelRedirect = argv[++i];
            // A location's path: it is what a file's path in the folder follows.
            if (!accelRedirect.starts_with('/') || !accelRedirect.ends_with('/')) return usage();
        } else {
            return usage();
        }
    }
    // Sample standards are never listed beside a person's own files.
    if (!cataloguePath.empty() && !libraryFolder.empty()) return usage();
    // From here on exactly one of the two is set, and the choice of source below relies on it. An
    // empty value counts as not given.
    if (libraryFolder.empty() && cataloguePath.empty()) cataloguePath = OSMERIN_CATALOGUE;
    // Only a folder's files are where a proxy can send them from.
    if (!accelRedirect.empty() && libraryFolder.empty()) return usage();
    // Snapshots are of a folder, and a replica makes none.
    if ((!snapshots.empty() || !replicaOf.empty()) && libraryFolder.empty()) return usage();
    if (!snapshots.empty() && !replicaOf.empty()) return usage();

    // Signals are taken by sigtimedwait alone, never by the server's threads
    // (which inherit this mask); a client that goes away is no signal.
    const sigset_t stopping = stopSignals();
    // A blocked signal stays pending, so one that arrives during start-up is not lost but taken by
    // the wait below.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    osmerin::docsite::raiseOpenFileLimit();
    try {
        // Stays empty when a folder is served.
        std::vector<osmerin::docsite::ListedDocument> catalogue;
        if (!cataloguePath.empty()) catalogue = osmerin::docsite::loadCatalogue(cataloguePath);
        // At most one of these two is set. Both are declared before the server, which holds a
        // reference to its source and so must be destroyed first.
        std::unique_ptr<osmerin::docsite::Library> library;
        std::unique_ptr<osmerin::docsite::Replica> replica;
        // Tested before the library, because a replica has a library folder too and would
        // otherwise be started as an indexing site.
        if (!replicaOf.empty()) {
            replica = std::make_unique<osmerin::docsite::Replica>(
                replicaOf, libraryFolder, osmerin::docsite::ReplicaSettings{.tell = tell});
        } else if (!libraryFolder.empty()) {
            library = startLibrary(libraryFolder, readPages, ocr, snapshots);
        } else {
            std::fprintf(stderr, "osmerin-docsite: %zu sample standards from %s\n",
                         catalogue.size(), cataloguePath.c_str());
        }
        // Listens at once; the folder is indexed behind it.
        const osmerin::docsite::Catalogue samples(catalogue);
        // The casts give the branches one common type, which two unrelated classes would not have.
        // The reference binds to the chosen object itself; no copy is made.
        const osmerin::docsite::DocumentSource& source =
            library   ? static_cast<const osmerin::docsite::DocumentSource&>(*library)
            : replica ? static_cast<const osmerin::docsite::DocumentSource&>(*replica)
                      : samples;
        const osmerin::docsite::SiteServer server(source, host, port, {}, accelRedirect);
        // The port is asked of the server, not taken from the option: with --port 0 the system
        // picks the number.
        std::fprintf(stderr, "osmerin-docsite: serving on http://%s:%d/\n", host.c_str(),
                     server.port());
        // Only these three spellings count as local; any other host, even another loopback
        // address, brings the notice.
        if (host != "127.0.0.1" && host != "localhost" && host != "::1")
            std::fprintf(stderr,
                         "osmerin-docsite: serving on %s, not only this machine: other machines "
                         "that reach it can search and download\n",
                         host.c_str());
        // A negative result means that the wait was interrupted, not that a stop signal came, so
        // it is repeated. The signals stay blocked afterwards, so a second Ctrl-C does not cut the
        // shutdown short.
        while (sigwaitinfo(&stopping, nullptr) < 0) {
        }
        // A reading under way is cancelled and waiting requests are answered,
        // so that the site ends at once.
        if (library) library->stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "osmerin-docsite: %s\n", error.what());
        return 1;
    }
    return 0;
}
