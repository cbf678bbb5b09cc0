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

// The paths of what the site serves: search pages, download pages,
// documents' files, and what is not served.
bool isDocumentPath(std::string_view path) {
    return addresses::readSearchPath(path) || path == addresses::downloadPage ||
           path == "/skipped.htm" || path == "/unread.htm" || addresses::readDocumentPath(path) ||
           path.starts_with("/library/") || digitsBetween(path, "/files/", ".txt");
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

std::shared_ptr<const Documents> Routes::documents(std::chrono::milliseconds patience) const {
    if (library_ != nullptr) return library_->index(patience);
    // The samples are always there, and owned by nobody here.
    return std::shared_ptr<const Documents>(std::shared_ptr<const Documents>(), &samples_);
}

SiteFacts Routes::facts(const Documents* documents) const {
    SiteFacts site;
    if (library_ != nullptr) site.folder = library_->folderName();
    if (documents == nullptr) {
        site.reading = true;
    } else {
        site.documents = documents->size();
        site.skipped = documents->skipped().size();
        site.problem = documents->problem();
        site.pages = documents->readingProgress();
        site.unread = documents->unread().size();
    }
    return site;
}

bool Routes::needsIndex(std::string_view path) const {
    return library_ != nullptr && isDocumentPath(path);
}

Reply Routes::reply(const Request& request) const {
    if (isDocumentPath(request.path)) return fromDocuments(request);
    // Pages that need no index never wait for one.
    const auto now = documents(std::chrono::milliseconds(0));
    const SiteFacts site = facts(now.get());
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
    return notFound(site);
}

Reply Routes::fromDocuments(const Request& request) const {
    // The documents at the time of the request; they stay alive while the
    // request uses them, whatever the watcher does meanwhile.
    const auto now = documents(indexingPatience);
    const SiteFacts site = facts(now.get());
    // Never an answer from part of the folder, or from none.
    if (!now) return stillReading(site);
    if (!now->problem().empty()) return pageReply(problemPage(site), MHD_HTTP_SERVICE_UNAVAILABLE);

    const std::string_view path = request.path;
    if (const auto search = addresses::readSearchPath(path)) {
        std::string why;
        if (!now->searchable(indexingPatience, why)) {
            Reply reply = pageReply(searchUnavailablePage(why, site), MHD_HTTP_SERVICE_UNAVAILABLE);
            reply.headers.emplace_back(MHD_HTTP_HEADER_RETRY_AFTER, "5");
            return reply;
        }
        return searchPage(utf8OrGb18030Text(search->query), search->page, *now, site);
    }
    if (path == "/skipped.htm") return pageReply(skippedPage(now->skipped(), site));
    if (path == "/unread.htm") return pageReply(unreadPage(now->unread(), site));
    if (path == addresses::downloadPage) return documentPage(request.key.value_or(""), *now, site);
    if (const auto docID = addresses::readDocumentPath(path))
        return documentPage(*docID, *now, site);
    // Only a docID comes from the request; the file is the one the
    // documents name.
    auto docID = digitsBetween(path, "/library/", "");
    if (!docID) docID = digitsBetween(path, "/files/", ".txt");
    auto file = docID ? now->file(*docID) : std::nullopt;
    if (!file) return notFound(site);
    Reply reply;
    if (file->open) {
        reply.download = std::move(file->open);
    } else {
        reply.body = std::move(file->written);
        reply.type = "text/plain; charset=utf-8";
        reply.headers.emplace_back(MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                                   "attachment; filename=\"" + std::string(*docID) + ".txt\"");
    }
    return reply;
}

Reply Routes::searchPage(std::string_view query, std::size_t page, const Documents& documents,
                         const SiteFacts& site) const {
    if (query.size() > longestQuery) return tooLong(site);
    // Page 1 always answers, a search that found nothing included.
    constexpr std::size_t lastPossiblePage = SIZE_MAX / entriesPerPage;
    if (page == 0 || page > lastPossiblePage) return notFound(site);
    const std::size_t first = (page - 1) * entriesPerPage;
    auto found = documents.search(query, first, entriesPerPage);
    if (page > 1 && first >= found.total) return notFound(site);
    const ResultSlice slice{.shown = std::move(found.shown),
                            .total = found.total,
                            .page = page,
                            .byTitle = found.byTitle,
                            .byText = found.byText};
    return pageReply(resultPage(slice, query, site));
}

Reply Routes::documentPage(std::string_view docID, const Documents& documents,
                           const SiteFacts& site) const {
    const auto document = documents.find(docID);
    if (!document) return notFound(site);
    return pageReply(downloadPage(*document, site));
}

}  // namespace osmerin::docsite
