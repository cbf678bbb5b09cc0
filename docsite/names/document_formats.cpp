/*
 * Sorts files by the extension of their name alone, without opening them. Each public question
 * runs the same helper over its own table. The tables are not complements: "zip" is in neither of
 * the first two, so a false from one does not imply a true from the other. They also overlap with
 * the shorter ones, as "xlsx" is both a document and a possible status list.
 */
#include "docsite/names/document_formats.h"

#include <algorithm>
#include <iterator>

#include "docsite/names/ascii.h"

namespace osmerin::docsite {
namespace {

// The formats people keep documents in: the one place that says which.
constexpr std::string_view documentExtensions[] = {
    "pdf",  "ofd", "caj", "kdh",  "nh",  "doc", "docx", "wps",  "rtf", "odt",  "xls",
    "xlsx", "et",  "ppt", "pptx", "txt", "md",  "htm",  "html", "chm", "epub", "djvu",
};

// Data, code, configuration, programs and downloads not yet whole: never
// a document, whatever number their names hold.
constexpr std::string_view neverDocumentExtensions[] = {
    "json", "xml", "yaml", "yml",     "toml",   "ini",   "cfg",        "conf", "config", "log",
    "csv",  "tsv", "dat",  "db",      "sqlite", "bin",   "js",         "mjs",  "ts",     "py",
    "pyc",  "rb",  "pl",   "php",     "sh",     "bat",   "cmd",        "ps1",  "vbs",    "c",
    "cc",   "cpp", "h",    "hpp",     "java",   "class", "jar",        "go",   "rs",     "css",
    "lua",  "exe", "dll",  "so",      "dylib",  "msi",   "sys",        "o",    "a",      "lib",
    "obj",  "lnk", "url",  "desktop", "tmp",    "part",  "crdownload",
};

// Takes the part after the last dot, so "report.v2.PDF" is looked up as "PDF" and matches "pdf".
template <std::size_t N>
bool extensionIn(std::string_view fileName, const std::string_view (&extensions)[N]) {
    const std::size_t dot = fileName.rfind('.');
    // A name whose only dot comes first, such as ".csv", has no extension.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = fileName.substr(dot + 1);
    return std::any_of(std::begin(extensions), std::end(extensions), [&](std::string_view known) {
        // Both ends are given, so lengths must agree too: "doc" does not match "docx".
        return std::equal(extension.begin(), extension.end(), known.begin(), known.end(),
                          [](char a, char b) { return upper(a) == upper(b); });
    });
}

}  // namespace

bool isDocumentFormat(std::string_view fileName) {
    return extensionIn(fileName, documentExtensions);
}

bool isNeverDocument(std::string_view fileName) {
    return extensionIn(fileName, neverDocumentExtensions);
}

// A true only makes the file a candidate: the status shelf still reads its content to decide
// whether it is a list.
bool isStatusListFormat(std::string_view fileName) {
    constexpr std::string_view listExtensions[] = {"csv", "xlsx"};
    return extensionIn(fileName, listExtensions);
}

bool isShownByBrowsers(std::string_view fileName) {
    constexpr std::string_view shownExtensions[] = {"pdf", "txt"};
    return extensionIn(fileName, shownExtensions);
}

}  // namespace osmerin::docsite
