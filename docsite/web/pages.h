// The local document site's pages, as UTF-8 HTML (encoded when served).
// Every page carries the search form, the links to the search and help
// pages, and a footer that says what the site serves.
#pragma once

#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/editions/check.h"
#include "docsite/library/documents.h"

namespace osmerin::docsite {

// What the site serves: a person's folder, or the sample standards.
struct SiteFacts {
    std::string folder;  // the folder's name; empty for the samples
    std::size_t documents = 0;
    std::size_t skipped = 0;  // files in the folder that are not served
    bool reading = false;     // the folder's first reading is under way
    std::string problem;      // why the folder cannot be read, if it cannot
    ReadingProgress pages;    // how far the documents' pages have been read
    std::size_t unread = 0;   // of them, those that could not be
    // A replica's snapshot, and how old it is now.
    std::optional<ServedSnapshot> snapshot = std::nullopt;
    std::time_t now = 0;
};

constexpr std::size_t entriesPerPage = 1000;

// One page of a search's results.
struct ResultSlice {
    std::vector<ListedDocument> shown;
    std::size_t total = 0;    // found in all
    std::size_t page = 1;     // from 1
    std::size_t byTitle = 0;  // of the total, found by the words of their titles
    std::size_t byText = 0;   // and by those of their texts
    // The words searched for, marked in the titles found by them.
    std::vector<std::string> words = {};
};

std::string htmlEscaped(std::string_view text);

// The search result page for a typed number: one result span for each
// standard shown, numbered from the page's first, and links to the other
// pages.
std::string resultPage(const ResultSlice& slice, std::string_view query, const SiteFacts& site);
// What a download page says of a document's edition: its status, what the
// lists and its cover say, and the other editions the library holds, each
// number that has a document with its docID.
struct EditionSheet {
    EditionStatus status = EditionStatus::unknown;
    EditionFacts facts;
    std::vector<std::string> replacedBy;
    std::vector<std::string> otherEditions;
    std::map<std::string, std::string> held;  // number -> docID
};

// A standard's page with the links to its file, to read in the browser
// where it shows one (opened at `passagePage` where it is not 0) and to
// download: a library document's own file, or the sample's generated one;
// with what is known of its edition, where `edition` is given.
std::string downloadPage(const ListedDocument& standard, const EditionSheet* edition,
                         std::size_t passagePage, const SiteFacts& site);
std::string homePage(const SiteFacts& site);
std::string helpPage(const SiteFacts& site);
std::string notFoundPage(const SiteFacts& site);
// Answered while the folder is still being indexed for the first time.
std::string indexingPage(const SiteFacts& site);
// Answered while the folder cannot be read: which folder, and why.
std::string problemPage(const SiteFacts& site);
std::string queryTooLongPage(const SiteFacts& site);
// Answered while searches cannot be whole (the titles' index is being made,
// or cannot be kept): why, and that it passes.
std::string searchUnavailablePage(std::string_view why, const SiteFacts& site);
// The files of the folder that are not served, by why.
std::string skippedPage(const std::vector<SkippedFile>& skipped, const SiteFacts& site);
// The check of a list of standards: its form, and the table of `rows`
// below it where a list was posted.
std::string checkPage(const std::vector<CheckRow>* rows, const SiteFacts& site);
// A row of a CSV file: its cells quoted where they must be, ended by CRLF.
std::string csvRow(const std::vector<std::string>& cells);

// The status lists read from the folder: each with how many rows it gave,
// the rows that could not be read and why; and what was put right between
// them (cycles broken, lists that disagreed). None for the samples.
std::string statusPage(const Editions* editions, const SiteFacts& site);
// The documents whose pages could not be read, and why: they are found by
// their names alone.
std::string unreadPage(const std::vector<UnreadDocument>& unread, const SiteFacts& site);

}  // namespace osmerin::docsite
