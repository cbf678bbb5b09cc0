#include "docsite/web/routes.h"

#include <microhttpd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "docsite/library/library.h"
#include "docsite/names/standard_number.h"
#include "site/addresses.h"

namespace osmerin::docsite {
namespace {

// How long a request may wait for the first indexing of the folder: less
// than the window waits for its page.
constexpr auto indexingPatience = std::chrono::seconds(15);

// Longer than any standard number or title a person types; a longer query
// is refused whole rather than cut.
constexpr std::size_t longestQuery = 1024;

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal digits between `prefix` and `suffix` that make up all of `path`.
std::optional<std::string_view> digitsBetween(std::string_view path, std::string_view prefix,
                                              std::string_view suffix) {
    if (!path.starts_with(prefix) || !path.ends_with(suffix) ||
        path.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const auto digits = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (!isDigits(digits)) return std::nullopt;
    return digits;
}

Reply notFound(const SiteFacts& site) {
    return pageReply(notFoundPage(site), MHD_HTTP_NOT_FOUND);
}

Reply tooLong(const SiteFacts& site) {
    return pageReply(queryTooLongPage(site), MHD_HTTP_URI_TOO_LONG);
}

// Answered while the folder cannot give a whole answer. Its first reading
// ends soon, so ask again then; a folder that cannot be read comes back
// when a person mends it, and nobody can say when.
Reply stillReading(const SiteFacts& site) {
    Reply reply = pageReply(indexingPage(site), MHD_HTTP_SERVICE_UNAVAILABLE);
    reply.headers.emplace_back(MHD_HTTP_HEADER_RETRY_AFTER, "5");
    return reply;
}

}  // namespace

SiteFacts Routes::facts(const LibraryIndex* index) const {
    SiteFacts site;
    if (library_ == nullptr) {
        site.documents = catalogue_.size();
        return site;
    }
    site.folder = library_->folderName();
    if (index == nullptr) {
        site.reading = true;
    } else {
        site.documents = index->size();
        site.skipped = index->skipped().size();
        site.problem = index->problem();
    }
    return site;
}

bool Routes::needsIndex(std::string_view path) const {
    return library_ != nullptr &&
           (addresses::readSearchPath(path) || path == addresses::downloadPage ||
            path == "/skipped.htm" || addresses::readDocumentPath(path) ||
            path.starts_with("/library/"));
}

Reply Routes::reply(const Request& request) const {
    if (needsIndex(request.path)) return replyFromIndex(request);
    // Pages that need no index never wait for one.
    const auto index =
        library_ != nullptr ? library_->index(std::chrono::milliseconds(0)) : nullptr;
    const SiteFacts site = facts(index.get());
    const std::string_view path = request.path;
    if (path == "/" || path == "/index.htm") return pageReply(homePage(site));
    if (path == "/help.htm") return pageReply(helpPage(site));
    if (path == "/search") {
        // The form's query (UTF-8, or GB18030 from an older page) to the
        // search page's address.
        const std::string query = request.q ? utf8OrGb18030Text(*request.q) : "";
        if (query.size() > longestQuery) return tooLong(site);
        Reply reply;
        reply.status = MHD_HTTP_SEE_OTHER;
        reply.headers.emplace_back(MHD_HTTP_HEADER_LOCATION,
                                   request.q ? addresses::searchPath(query, 1) : "/");
        return reply;
    }
    if (const auto search = addresses::readSearchPath(path))
        return searchPage(utf8OrGb18030Text(search->query), search->page, nullptr, site);
    if (const auto docID = addresses::readDocumentPath(path))
        return documentPage(*docID, nullptr, site);
    if (path == addresses::downloadPage)
        return documentPage(request.key.value_or(""), nullptr, site);
    if (const auto docID = digitsBetween(path, "/files/", ".txt")) {
        const ListedDocument* s = findByDocID(catalogue_, *docID);
        if (s == nullptr) return notFound(site);
        Reply reply;
        reply.body = documentFile(*s);
        reply.type = "text/plain; charset=utf-8";
        reply.headers.emplace_back(MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                                   "attachment; filename=\"" + s->docID + ".txt\"");
        return reply;
    }
    return notFound(site);
}

Reply Routes::replyFromIndex(const Request& request) const {
    // The library's index at the time of the request; it stays alive while
    // the request uses it, whatever the watcher does meanwhile.
    const auto index = library_->index(indexingPatience);
    const SiteFacts site = facts(index.get());
    // Never an answer from part of the folder, or from none.
    if (!index) return stillReading(site);
    if (!index->problem().empty())
        return pageReply(problemPage(site), MHD_HTTP_SERVICE_UNAVAILABLE);

    const std::string_view path = request.path;
    if (const auto search = addresses::readSearchPath(path))
        return searchPage(utf8OrGb18030Text(search->query), search->page, index.get(), site);
    if (path == "/skipped.htm") return pageReply(skippedPage(index->skipped(), site));
    if (path == addresses::downloadPage)
        return documentPage(request.key.value_or(""), index.get(), site);
    if (const auto docID = addresses::readDocumentPath(path))
        return documentPage(*docID, index.get(), site);
    // Only a docID comes from the request; the file is the one the index found.
    if (const auto docID = digitsBetween(path, "/library/", "")) {
        if (auto document = index->open(*docID)) {
            Reply reply;
            reply.download = std::move(*document);
            return reply;
        }
    }
    return notFound(site);
}

Reply Routes::searchPage(std::string_view query, std::size_t page, const LibraryIndex* index,
                         const SiteFacts& site) const {
    if (query.size() > longestQuery) return tooLong(site);
    // Page 1 always answers, a search that found nothing included.
    constexpr std::size_t lastPossiblePage = SIZE_MAX / entriesPerPage;
    if (page == 0 || page > lastPossiblePage) return notFound(site);
    ResultSlice slice{.shown = {}, .total = 0, .page = page};
    const std::size_t first = (page - 1) * entriesPerPage;
    if (index != nullptr) {
        auto found = index->search(query, first, entriesPerPage);
        slice.total = found.total;
        slice.shown = std::move(found.shown);
    } else {
        const auto found = findDocuments(catalogue_, query);
        slice.total = found.size();
        for (std::size_t i = first; i < found.size() && i - first < entriesPerPage; ++i)
            slice.shown.push_back(*found[i]);
    }
    if (page > 1 && first >= slice.total) return notFound(site);
    return pageReply(resultPage(slice, query, site));
}

Reply Routes::documentPage(std::string_view docID, const LibraryIndex* index,
                           const SiteFacts& site) const {
    if (const ListedDocument* s = findByDocID(catalogue_, docID))
        return pageReply(downloadPage(*s, site));
    const auto document = index ? index->find(docID) : std::nullopt;
    if (document) return pageReply(downloadPage(*document, site));
    return notFound(site);
}

}  // namespace osmerin::docsite
