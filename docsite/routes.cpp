/*
 * Answers the site's addresses with pages, a redirect or files. Routes::answer lets GET and HEAD
 * through to answerGet, which first takes one index for the whole request and then tries the paths
 * in turn; what matches none of them gets the not-found page. searchPage and standardPage receive
 * that index as a pointer, null where the site has no library and answers from catalogue_ alone.
 * Pages are encoded as GB2312 just before they are queued.
 */
#include "docsite/routes.h"

#include <microhttpd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "docsite/file_response.h"
#include "docsite/gb2312_encode.h"
#include "docsite/library.h"
#include "docsite/mhd_answer.h"
#include "docsite/standard_number.h"

namespace osmerin::docsite {
namespace {

// How long a request may wait for the first indexing of the folder: less
// than the window waits for its page.
constexpr auto indexingPatience = std::chrono::seconds(15);

// The copy lets callers pass a temporary, such as the result of encodeGB2312; the const_cast only
// fits the C signature. The result is null where no response could be made, so callers test it
// before they add headers.
MHD_Response* copied(const std::string& body, const char* type) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    return response;
}

bool queuePage(MHD_Connection* connection, const std::string& page, unsigned status = MHD_HTTP_OK) {
    return queueResponse(connection, status,
                         copied(encodeGB2312(page), "text/html; charset=gb2312"));
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal digits between `prefix` and `suffix` that make up all of `path`.
std::optional<std::string_view> digitsBetween(std::string_view path, std::string_view prefix,
                                              std::string_view suffix) {
    // The length test keeps prefix and suffix from overlapping and leaves at least one character
    // between them: /doc12.htm has 10 characters against 8 and gives 12, while /doc.htm has just
    // the 8 and is refused.
    if (!path.starts_with(prefix) || !path.ends_with(suffix) ||
        path.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const auto digits = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (!isDigits(digits)) return std::nullopt;
    return digits;
}

// "/Search<query>Type1Page<N>.htm": the query and the page number.
struct SearchPath {
    // A view into the path that was parsed, valid no longer than that path is.
    std::string_view query;
    std::size_t page;
};
std::optional<SearchPath> searchPath(std::string_view path) {
    constexpr std::string_view prefix = "/Search", middle = "Type1Page", suffix = ".htm";
    if (!path.starts_with(prefix) || !path.ends_with(suffix)) return std::nullopt;
    // The last Type1Page counts, so a query may contain the word itself:
    // /SearchType1Page2Type1Page3.htm asks for page 3 of the query Type1Page2.
    const auto at = path.rfind(middle);
    if (at == std::string_view::npos || at < prefix.size()) return std::nullopt;
    const auto digits =
        path.substr(at + middle.size(), path.size() - suffix.size() - at - middle.size());
    std::size_t page = 0;
    // A number too large for size_t is refused here, whereas page 0 passes and is turned away by
    // searchPage.
    if (!isDigits(digits) ||
        std::from_chars(digits.data(), digits.data() + digits.size(), page).ec != std::errc())
        return std::nullopt;
    return SearchPath{path.substr(prefix.size(), at - prefix.size()), page};
}

const char* argument(MHD_Connection* connection, const char* name) {
    return MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
}

}  // namespace

bool Routes::answer(MHD_Connection* connection, std::string_view method,
                    std::string_view path) const {
    if (method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD)
        return answerGet(connection, path);  // the server leaves out a HEAD's body
    MHD_Response* response = emptyResponse();
    // HTTP requires a 405 answer to name the methods that are allowed.
    if (response != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    return queueResponse(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
}

bool Routes::answerGet(MHD_Connection* connection, std::string_view path) const {
    // The library's index at the time of the request; it stays alive while
    // the request uses it, whatever the watcher does meanwhile.
    std::shared_ptr<const LibraryIndex> index;
    SiteFacts site{.folder = {}, .documents = catalogue_.size()};
    if (library_ != nullptr) {
        index = library_->index(indexingPatience);
        // While there is no index the count is 0 and every path gets the 503 below, the home and
        // help pages included. Past this block, a null index means that the site has no library.
        site = {.folder = library_->folderName(), .documents = index ? index->size() : 0};
        // Never an answer from part of the folder.
        if (!index) {
            MHD_Response* response =
                copied(encodeGB2312(indexingPage(site)), "text/html; charset=gb2312");
            if (response != nullptr)
                MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, "5");
            return queueResponse(connection, MHD_HTTP_SERVICE_UNAVAILABLE, response);
        }
    }

    if (path == "/" || path == "/index.htm") return queuePage(connection, homePage(site));
    if (path == "/help.htm") return queuePage(connection, helpPage(site));
    if (const auto search = searchPath(path))
        return searchPage(connection, search->query, search->page, index.get(), site);
    if (path == "/search") {
        // The form's query, in the pages' encoding, to the search page's
        // address as the window writes it.
        const char* query = argument(connection, "q");
        // A missing q leads to the home page; an empty one still goes to a search address. The 303
        // has the browser fetch that address with a GET of its own.
        const std::string target = query ? searchPageAddress(gb18030Text(query), 1) : "/";
        MHD_Response* response = emptyResponse();
        if (response != nullptr)
            MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, target.c_str());
        return queueResponse(connection, MHD_HTTP_SEE_OTHER, response);
    }
    if (path == "/goDownFiles.aspx") {
        const char* key = argument(connection, "key");
        // Unlike the number in a /doc address, this key is not limited to digits, and a missing
        // one is looked up as an empty string.
        return standardPage(connection, key ? key : "", index.get(), site);
    }
    if (const auto id = digitsBetween(path, "/doc", ".htm"))
        return standardPage(connection, *id, index.get(), site);
    if (const auto id = digitsBetween(path, "/files/", ".txt")) {
        // These text files are made from catalogue_ alone; the index is not asked. The file name
        // below uses the entry's own id, not the text of the request.
        const Standard* s = findById(catalogue_, *id);
        if (s == nullptr) return queuePage(connection, notFoundPage(site), MHD_HTTP_NOT_FOUND);
        MHD_Response* response = copied(documentFile(*s), "text/plain; charset=utf-8");
        if (response != nullptr)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                                    ("attachment; filename=\"" + s->id + ".txt\"").c_str());
        return queueResponse(connection, MHD_HTTP_OK, response);
    }
    // Only a key comes from the request; the file is the one the index found.
    if (const auto key = digitsBetween(path, "/library/", ""); key && index) {
        // A document that cannot be opened falls through to the not-found page.
        if (auto document = index->open(*key))
            return queueDownload(connection, std::move(*document));
    }
    return queuePage(connection, notFoundPage(site), MHD_HTTP_NOT_FOUND);
}

bool Routes::searchPage(MHD_Connection* connection, std::string_view query, std::size_t page,
                        const LibraryIndex* index, const SiteFacts& site) const {
    // Page 1 always answers, a search that found nothing included.
    constexpr std::size_t lastPossiblePage = SIZE_MAX / entriesPerPage;
    // Tested before first is worked out: page 0 would wrap page - 1 round, and a page above the
    // limit could overflow the multiplication.
    if (page == 0 || page > lastPossiblePage)
        return queuePage(connection, notFoundPage(site), MHD_HTTP_NOT_FOUND);
    ResultSlice slice{.shown = {}, .total = 0, .page = page};
    const std::size_t first = (page - 1) * entriesPerPage;
    if (index != nullptr) {
        // total counts the whole result while shown holds just this page's entries; the catalogue
        // branch below fills both the same way. A first past the end leaves shown empty there.
        auto found = index->search(query, first, entriesPerPage);
        slice.total = found.total;
        slice.shown = std::move(found.shown);
    } else {
        const auto found = findStandards(catalogue_, query);
        slice.total = found.size();
        for (std::size_t i = first; i < found.size() && i - first < entriesPerPage; ++i)
            slice.shown.push_back(*found[i]);
    }
    // This has to wait for the search, which gives the total. If the results fill page 1 exactly,
    // page 2 has first equal to total and is not found.
    if (page > 1 && first >= slice.total)
        return queuePage(connection, notFoundPage(site), MHD_HTTP_NOT_FOUND);
    return queuePage(connection, resultPage(slice, query, site));
}

// Looks in catalogue_ first, so an id known to both gets the catalogue's page; the index is asked
// only after that, and only if there is one.
bool Routes::standardPage(MHD_Connection* connection, std::string_view id,
                          const LibraryIndex* index, const SiteFacts& site) const {
    if (const Standard* s = findById(catalogue_, id))
        return queuePage(connection, downloadPage(*s, site));
    const auto document = index ? index->byKey(id) : std::nullopt;
    if (document) return queuePage(connection, downloadPage(*document, site));
    return queuePage(connection, notFoundPage(site), MHD_HTTP_NOT_FOUND);
}

}  // namespace osmerin::docsite
