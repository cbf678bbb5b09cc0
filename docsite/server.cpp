#include "docsite/server.h"

#include <httplib.h>

#include "docsite/gb2312_encode.h"
#include "docsite/pages.h"

namespace osmerin::docsite {
namespace {

constexpr const char* gbHtml = "text/html; charset=gb2312";

void sendPage(httplib::Response& response, const std::string& page, int status = 200) {
    response.status = status;
    response.set_content(encodeGB2312(page), gbHtml);
}

}  // namespace

void addRoutes(httplib::Server& server, const std::vector<Standard>& catalogue) {
    server.Get(R"(/Search(.*)Type1Page1\.htm)",
               [&catalogue](const httplib::Request& request, httplib::Response& response) {
                   sendPage(response, resultPage(catalogue, request.matches[1].str()));
               });
    const auto standardPage = [&catalogue](const std::string& id, httplib::Response& response) {
        const Standard* s = findById(catalogue, id);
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
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) sendPage(response, notFoundPage(), response.status);
    });
}

}  // namespace osmerin::docsite
