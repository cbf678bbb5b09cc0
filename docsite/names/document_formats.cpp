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

}  // namespace

bool isDocumentFormat(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = fileName.substr(dot + 1);
    return std::any_of(
        std::begin(documentExtensions), std::end(documentExtensions), [&](std::string_view known) {
            return std::equal(extension.begin(), extension.end(), known.begin(), known.end(),
                              [](char a, char b) { return upper(a) == upper(b); });
        });
}

}  // namespace osmerin::docsite
