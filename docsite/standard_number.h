// Standard numbers as people write them in file names and in the search
// field: "GB/T 1.1-2020", "GBT1.1", "gb_t 1.1—2020", "GB／T 1.1".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace osmerin::docsite {

struct NamedStandard {
    std::string number;  // normalized, e.g. "GB/T 1.1-2020"
    std::string title;   // the rest of the name, possibly empty
};

bool isUtf8Text(std::string_view bytes);

// A file name's bytes as UTF-8 text: as they are when they are UTF-8, else
// read as GB18030, as folders copied from Windows machines hold them.
std::string fileNameText(std::string_view bytes);
// GB18030 (and so GB2312) bytes as UTF-8; U+FFFD where they are no text.
std::string gb18030Text(std::string_view bytes);

// The text with each control character (CR, LF, TAB, ...) as a blank, as
// titles and pages show a name.
std::string withBlankControls(std::string_view text);

// Reads a file name without its folder (UTF-8): a standard number at its
// start, then the title up to the extension, control characters as blanks.
// Nothing when it starts with no standard number.
std::optional<NamedStandard> readStandardName(std::string_view fileName);

// Byte range of `number` that `query` matches, ignoring case, blanks and
// how the slash is written (/, ／, ∕, or not at all). An empty query
// matches with an empty range.
struct Match {
    std::size_t from;
    std::size_t to;
};
std::optional<Match> findNumber(std::string_view number, std::string_view query);

// The text as numbers are compared: capitals, no blanks, no slashes.
// `query`'s key occurs in `number`'s key exactly when findNumber matches.
std::string searchKey(std::string_view text);

}  // namespace osmerin::docsite
