#include "docsite/web/routes.h"

#include <microhttpd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "docsite/editions/check.h"
#include "docsite/http/form_fields.h"
#include "docsite/names/query.h"
#include "docsite/names/standard_number.h"
#include "docsite/web/pages.h"
#include "docsite/web/stylesheet.h"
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

SiteFacts facts(const DocumentSource& source, const Documents* documents) {
    SiteFacts site;
    site.folder = source.folderName();
    site.snapshot = source.snapshot();
    if (site.snapshot) site.now = std::time(nullptr);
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

// Each answer is made from the request, the documents (none for a page
// that needs none) and what the pages say of the site.
using Answer = Reply (*)(const Request&, const Documents*, const SiteFacts&);

Reply home(const Request&, const Documents*, const SiteFacts& site) {
    return pageReply(homePage(site));
}

Reply help(const Request&, const Documents*, const SiteFacts& site) {
    return pageReply(helpPage(site));
}

// The form's query (UTF-8, or GB18030 from an older page) to the search
// page's address.
Reply searchForm(const Request& request, const Documents*, const SiteFacts& site) {
    const std::string query = request.q ? utf8OrGb18030Text(*request.q) : "";
    if (query.size() > longestQuery) return tooLong(site);
    Reply reply;
    reply.status = MHD_HTTP_SEE_OTHER;
    reply.headers.emplace_back(MHD_HTTP_HEADER_LOCATION,
                               request.q ? addresses::searchPath(query, 1) : "/");
    return reply;
}

Reply searchPage(const Request& request, const Documents* documents, const SiteFacts& site) {
    const auto search = addresses::readSearchPath(request.path);
    std::string why;
    if (!documents->searchable(indexingPatience, why)) {
        Reply reply = pageReply(searchUnavailablePage(why, site), MHD_HTTP_SERVICE_UNAVAILABLE);
        reply.headers.emplace_back(MHD_HTTP_HEADER_RETRY_AFTER, "5");
        return reply;
    }
    const std::string typed = utf8OrGb18030Text(search->query);
    if (typed.size() > longestQuery) return tooLong(site);
    const Query query = readQuery(typed);
    // Page 1 always answers, a search that found nothing included.
    constexpr std::size_t lastPossiblePage = SIZE_MAX / entriesPerPage;
    const std::size_t page = search->page;
    if (page == 0 || page > lastPossiblePage) return notFound(site);
    const std::size_t first = (page - 1) * entriesPerPage;
    auto found = documents->search(query, first, entriesPerPage);
    if (page > 1 && first >= found.total) return notFound(site);
    const ResultSlice slice{.shown = std::move(found.shown),
                            .total = found.total,
                            .page = page,
                            .byTitle = found.byTitle,
                            .byText = found.byText,
                            .words = query.words};
    return pageReply(resultPage(slice, query.typed, site));
}

Reply skipped(const Request&, const Documents* documents, const SiteFacts& site) {
    return pageReply(skippedPage(documents->skipped(), site));
}

Reply statusLists(const Request&, const Documents* documents, const SiteFacts& site) {
    return pageReply(statusPage(documents->editions(), site));
}

Reply unread(const Request&, const Documents* documents, const SiteFacts& site) {
    return pageReply(unreadPage(documents->unread(), site));
}

// What the editions say of a numbered document's.
std::optional<EditionSheet> editionSheet(const ListedDocument& document, const Editions* editions) {
    if (editions == nullptr || document.number.empty()) return std::nullopt;
    const auto standing = editions->standing(document.number, today());
    EditionSheet sheet{.status = standing.status,
                       .facts = {},
                       .replacedBy = standing.replacedBy,
                       .otherEditions = editions->related(document.number),
                       .held = {}};
    if (const EditionFacts* facts = editions->facts(document.number)) sheet.facts = *facts;
    std::vector<std::string> named = sheet.replacedBy;
    named.insert(named.end(), sheet.otherEditions.begin(), sheet.otherEditions.end());
    for (const Replacement& replaced : sheet.facts.replaces) named.push_back(replaced.number);
    for (const std::string& number : named)
        if (const auto docID = editions->heldAs(number))
            sheet.held[number] = std::to_string(*docID);
    return sheet;
}

Reply documentPage(const Request& request, std::string_view docID, const Documents& documents,
                   const SiteFacts& site) {
    const auto document = documents.find(docID);
    if (!document) return notFound(site);
    const auto sheet = editionSheet(*document, documents.editions());
    const std::string pageText = request.page.value_or("");
    const auto page = digitsBetween(pageText, "", "");
    std::size_t passagePage = 0;
    if (page) std::from_chars(page->data(), page->data() + page->size(), passagePage);
    return pageReply(downloadPage(*document, sheet ? &*sheet : nullptr, passagePage, site));
}

// The download page, by the form's key or by its own address.
Reply keyedDocumentPage(const Request& request, const Documents* documents, const SiteFacts& site) {
    return documentPage(request, request.key.value_or(""), *documents, site);
}

Reply addressedDocumentPage(const Request& request, const Documents* documents,
                            const SiteFacts& site) {
    return documentPage(request, *addresses::readDocumentPath(request.path), *documents, site);
}

// A document's file: a folder's own, or the few lines written for a
// sample. Only a docID comes from the request; the file is the one the
// documents name.
Reply file(std::string_view docID, const Documents& documents, const SiteFacts& site,
           bool inBrowser = false) {
    auto file = documents.file(docID);
    if (!file) return notFound(site);
    Reply reply;
    reply.inBrowser = inBrowser;
    if (file->open) {
        reply.download = std::move(file->open);
    } else {
        reply.body = std::move(file->written);
        reply.type = "text/plain; charset=utf-8";
        reply.headers.emplace_back(MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                                   std::string(inBrowser ? "inline" : "attachment") +
                                       "; filename=\"" + std::string(docID) + ".txt\"");
    }
    return reply;
}

Reply libraryFile(const Request& request, const Documents* documents, const SiteFacts& site) {
    return file(*digitsBetween(request.path, "/library/", ""), *documents, site);
}

Reply sampleFile(const Request& request, const Documents* documents, const SiteFacts& site) {
    return file(*digitsBetween(request.path, "/files/", ".txt"), *documents, site);
}

// A document shown in the browser itself.
Reply fileToRead(const Request& request, const Documents* documents, const SiteFacts& site) {
    return file(*digitsBetween(request.path, "/read/", ""), *documents, site, true);
}

// Never changes while the site runs; a new site may bring another.
Reply style(const Request&, const Documents*, const SiteFacts&) {
    Reply reply;
    reply.body = stylesheet();
    reply.type = "text/css; charset=utf-8";
    reply.headers.emplace_back(MHD_HTTP_HEADER_CACHE_CONTROL, "max-age=3600");
    return reply;
}

// The lines of a posted check form; the editions of the samples are none.
std::vector<CheckRow> checked(const Request& request, const Documents* documents) {
    static const Editions none;
    const Editions* editions = documents->editions();
    const std::string numbers =
        utf8OrGb18030Text(formField(request.body.value_or(""), "numbers").value_or(""));
    return checkList(editions != nullptr ? *editions : none, numbers, today());
}

Reply check(const Request& request, const Documents* documents, const SiteFacts& site) {
    if (!request.body) return pageReply(checkPage(nullptr, site));
    const std::vector<CheckRow> rows = checked(request, documents);
    return pageReply(checkPage(&rows, site));
}

// The check's table as a spreadsheet opens it: UTF-8 with its mark.
Reply checkTable(const Request& request, const Documents* documents, const SiteFacts&) {
    Reply reply;
    if (!request.body) {
        reply.status = MHD_HTTP_METHOD_NOT_ALLOWED;
        reply.headers.emplace_back(MHD_HTTP_HEADER_ALLOW, "POST");
        return reply;
    }
    reply.body = "\xEF\xBB\xBF" + csvRow(checkColumns());
    for (const CheckRow& row : checked(request, documents)) reply.body += csvRow(checkCells(row));
    reply.type = "text/csv; charset=utf-8";
    reply.headers.emplace_back(MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                               "attachment; filename=\"check.csv\"");
    return reply;
}

struct Route {
    bool (*serves)(std::string_view path);
    bool needsDocuments;  // and may wait for them
    bool takesPost;
    Answer answer;
};

// Every page and file the site serves; any other path is not found.
constexpr Route routes[] = {
    {[](std::string_view p) { return p == "/" || p == "/index.htm"; }, false, false, home},
    {[](std::string_view p) { return p == "/help.htm"; }, false, false, help},
    {[](std::string_view p) { return p == stylesheetPath; }, false, false, style},
    {[](std::string_view p) { return p == "/search"; }, false, false, searchForm},
    {[](std::string_view p) { return addresses::readSearchPath(p).has_value(); }, true, false,
     searchPage},
    {[](std::string_view p) { return p == "/skipped.htm"; }, true, false, skipped},
    {[](std::string_view p) { return p == "/unread.htm"; }, true, false, unread},
    {[](std::string_view p) { return p == "/status.htm"; }, true, false, statusLists},
    {[](std::string_view p) { return p == "/check.htm"; }, true, true, check},
    {[](std::string_view p) { return p == "/check.csv"; }, true, true, checkTable},
    {[](std::string_view p) { return p == addresses::downloadPage; }, true, false,
     keyedDocumentPage},
    {[](std::string_view p) { return addresses::readDocumentPath(p).has_value(); }, true, false,
     addressedDocumentPage},
    {[](std::string_view p) { return digitsBetween(p, "/library/", "").has_value(); }, true, false,
     libraryFile},
    {[](std::string_view p) { return digitsBetween(p, "/files/", ".txt").has_value(); }, true,
     false, sampleFile},
    {[](std::string_view p) { return digitsBetween(p, "/read/", "").has_value(); }, true, false,
     fileToRead},
};

const Route* routeFor(std::string_view path) {
    for (const Route& route : routes)
        if (route.serves(path)) return &route;
    return nullptr;
}

}  // namespace

bool Routes::needsIndex(std::string_view path) const {
    const Route* route = routeFor(path);
    return source_.mayWait() && route != nullptr && route->needsDocuments;
}

bool Routes::takesPost(std::string_view path) const {
    const Route* route = routeFor(path);
    return route != nullptr && route->takesPost;
}

Reply Routes::reply(const Request& request) const {
    const Route* route = routeFor(request.path);
    if (route == nullptr || !route->needsDocuments) {
        // Pages that need no documents never wait for them.
        const auto now = source_.documents(std::chrono::milliseconds(0));
        const SiteFacts site = facts(source_, now.get());
        return route == nullptr ? notFound(site) : route->answer(request, now.get(), site);
    }
    // The documents at the time of the request; they stay alive while the
    // request uses them, whatever the watcher does meanwhile.
    const auto now = source_.documents(indexingPatience);
    const SiteFacts site = facts(source_, now.get());
    // Never an answer from part of the folder, or from none.
    if (!now) return stillReading(site);
    if (!now->problem().empty()) return pageReply(problemPage(site), MHD_HTTP_SERVICE_UNAVAILABLE);
    Reply reply = route->answer(request, now.get(), site);
    if (reply.download && !accelRedirect_.empty())
        reply.sentFrom = accelRedirect_ + addresses::percentEncoded(reply.download->relative, "/");
    return reply;
}

}  // namespace osmerin::docsite
