#include "docsite/routes.h"

#include <microhttpd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "docsite/file_response.h"
#include "docsite/gb2312_encode.h"
#include "docsite/library.h"
#include "docsite/pages.h"

namespace osmerin::docsite {
namespace {

bool queue(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    if (response == nullptr) return false;
    const bool queued = MHD_queue_response(connection, status, response) == MHD_YES;
    MHD_destroy_response(response);
    return queued;
}

MHD_Response* copied(const std::string& body, const char* type) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    return response;
}

bool queuePage(MHD_Connection* connection, const std::string& page, unsigned status = MHD_HTTP_OK) {
    return queue(connection, status, copied(encodeGB2312(page), "text/html; charset=gb2312"));
}

// The decimal digits between `prefix` and `suffix` that make up all of `path`.
std::optional<std::string_view> digitsBetween(std::string_view path, std::string_view prefix,
                                              std::string_view suffix) {
    if (!path.starts_with(prefix) || !path.ends_with(suffix) ||
        path.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const auto digits = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return digits;
}

}  // namespace

bool Routes::answer(MHD_Connection* connection, std::string_view method,
                    std::string_view path) const {
    if (method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD)
        return answerGet(connection, path);  // the server leaves out a HEAD's body
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (response != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    return queue(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
}

bool Routes::answerGet(MHD_Connection* connection, std::string_view path) const {
    // The library's index at the time of the request; it stays alive while
    // the request uses it, whatever the watcher does meanwhile.
    const auto index = library_ ? library_->index() : std::make_shared<const LibraryIndex>();
    constexpr std::string_view searchPrefix = "/Search", searchSuffix = "Type1Page1.htm";
    if (path.starts_with(searchPrefix) && path.ends_with(searchSuffix) &&
        path.size() >= searchPrefix.size() + searchSuffix.size()) {
        const auto query = path.substr(searchPrefix.size(),
                                       path.size() - searchPrefix.size() - searchSuffix.size());
        auto found = findStandards(catalogue_, query);
        const auto documents = index->find(query);
        for (const auto& document : documents) found.push_back(&document);
        return queuePage(connection, resultPage(found, query));
    }
    if (path == "/goDownFiles.aspx") {
        const char* key = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "key");
        return standardPage(connection, key ? key : "");
    }
    if (const auto id = digitsBetween(path, "/doc", ".htm")) return standardPage(connection, *id);
    if (const auto id = digitsBetween(path, "/files/", ".txt")) {
        const Standard* s = findById(catalogue_, *id);
        if (s == nullptr) return queuePage(connection, notFoundPage(), MHD_HTTP_NOT_FOUND);
        MHD_Response* response = copied(documentFile(*s), "text/plain; charset=utf-8");
        if (response != nullptr)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                                    ("attachment; filename=\"" + s->id + ".txt\"").c_str());
        return queue(connection, MHD_HTTP_OK, response);
    }
    // Only a key comes from the request; the file is the one the index found.
    if (const auto key = digitsBetween(path, "/library/", "")) {
        if (auto document = index->open(*key))
            return queueDownload(connection, std::move(*document));
    }
    return queuePage(connection, notFoundPage(), MHD_HTTP_NOT_FOUND);
}

bool Routes::standardPage(MHD_Connection* connection, std::string_view id) const {
    if (const Standard* s = findById(catalogue_, id))
        return queuePage(connection, downloadPage(*s));
    const auto document = library_ ? library_->index()->byKey(id) : std::nullopt;
    if (document) return queuePage(connection, downloadPage(*document));
    return queuePage(connection, notFoundPage(), MHD_HTTP_NOT_FOUND);
}

}  // namespace osmerin::docsite
