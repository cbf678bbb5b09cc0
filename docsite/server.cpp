/*
 * Turns request paths into pages and files on an httplib server. A search lists catalogue and
 * library matches together, a download page looks in the catalogue first and in the library only
 * when that has none, and each kind of file is served from its own source. Handlers ask for the
 * library's index anew at each request and get an empty one without a library, so none of them
 * tests for null. A key that finds nothing gets the not-found page with 404.
 */
#include "docsite/server.h"

#include <httplib.h>

#include <memory>

#include "docsite/file_response.h"
#include "docsite/gb2312_encode.h"
#include "docsite/library.h"
#include "docsite/pages.h"

namespace osmerin::docsite {
namespace {

// Must name the encoding that sendPage converts to, or browsers would misread the page.
constexpr const char* gbHtml = "text/html; charset=gb2312";

void sendPage(httplib::Response& response, const std::string& page, int status = 200) {
    response.status = status;
    response.set_content(encodeGB2312(page), gbHtml);
}

}  // namespace

void addRoutes(httplib::Server& server, const std::vector<Standard>& catalogue,
               const Library* library) {
    // The library's index at the time of a request; it stays alive while the
    // request uses it, whatever the watcher does meanwhile.
    const auto indexNow = [library] {
        return library ? library->index() : std::make_shared<const LibraryIndex>();
    };
    server.Get(
        R"(/Search(.*)Type1Page1\.htm)",
        [&catalogue, indexNow](const httplib::Request& request, httplib::Response& response) {
            // The query may be empty: /SearchType1Page1.htm matches with nothing in between.
            const std::string query = request.matches[1].str();
            auto found = findStandards(catalogue, query);
            const auto documents = indexNow()->find(query);
            // found points into documents, so documents must live until resultPage has built the
            // page.
            for (const auto& document : documents) found.push_back(&document);
            sendPage(response, resultPage(found, query));
        });
    // Copied into both handlers below, since this local lambda is gone once addRoutes returns.
    const auto standardPage = [&catalogue, indexNow](const std::string& id,
                                                     httplib::Response& response) {
        const Standard* s = findById(catalogue, id);
        const auto document = s ? std::nullopt : indexNow()->byKey(id);
        // s now points into document, which must stay in scope until downloadPage returns.
        if (document) s = &*document;
        if (s == nullptr)
            sendPage(response, notFoundPage(), 404);
        else
            sendPage(response, downloadPage(*s));
    };
    server.Get("/goDownFiles.aspx",
               [standardPage](const httplib::Request& request, httplib::Response& response) {
                   standardPage(request.get_param_value("key"), response);
               });
    server.Get(R"(/doc([0-9]+)\.htm)",
               [standardPage](const httplib::Request& request, httplib::Response& response) {
                   standardPage(request.matches[1].str(), response);
               });
    server.Get(R"(/files/([0-9]+)\.txt)", [&catalogue](const httplib::Request& request,
                                                       httplib::Response& response) {
        const Standard* s = findById(catalogue, request.matches[1].str());
        if (s == nullptr) return sendPage(response, notFoundPage(), 404);
        response.set_header("Content-Disposition", "attachment; filename=\"" + s->id + ".txt\"");
        response.set_content(documentFile(*s), "text/plain; charset=utf-8");
    });
    // Only a key comes from the request; the file is the one the index found.
    server.Get(R"(/library/([0-9]+))",
               [indexNow](const httplib::Request& request, httplib::Response& response) {
                   const auto file = indexNow()->open(request.matches[1].str());
                   if (!file) return sendPage(response, notFoundPage(), 404);
                   sendFile(response, file->fd, file->path, file->number);
               });
    // The not-found pages above already have a body and stay as they are; this fills answers left
    // empty, such as that to an unmatched path, and keeps their status.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) sendPage(response, notFoundPage(), response.status);
    });
}

}  // namespace osmerin::docsite
