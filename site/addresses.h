// The document site's addresses, as the window asks for them and as the
// local site answers them: written once, for both.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace osmerin::addresses {

// "/Search" + query + "Type1Page" + N + ".htm": page N of a search.
inline constexpr std::string_view searchStart = "/Search";
inline constexpr std::string_view searchPageWord = "Type1Page";
inline constexpr std::string_view pageEnd = ".htm";
// "/goDownFiles.aspx?key=" + docID: a document's download page.
inline constexpr std::string_view downloadPage = "/goDownFiles.aspx";
inline constexpr std::string_view downloadKey = "key";
// "/doc" + docID + ".htm": the link of a result, whose digits the window
// takes for the document's docID.
inline constexpr std::string_view documentStart = "/doc";

// Every byte as %XX but ASCII letters, digits, "-._~" and those in `kept`:
// with `kept` empty, text that stands as one path segment and reads back as
// itself, whatever it holds ('/', '?', '#', '%').
std::string percentEncoded(std::string_view text, std::string_view kept = "");

// The path of page `page` of the results for `query`, the query escaped as
// one path segment.
std::string searchPath(std::string_view query, std::size_t page);
// The query and page number of a search page's path, as the server hands
// it over (unescaped); nothing when the path is no search page's.
struct SearchPage {
    std::string_view query;
    std::size_t page;
};
std::optional<SearchPage> readSearchPath(std::string_view path);

std::string downloadPath(std::string_view docID);
std::string documentPath(std::string_view docID);
// The docID of a result link's path ("/doc123.htm"), if it is one.
std::optional<std::string_view> readDocumentPath(std::string_view path);

}  // namespace osmerin::addresses
