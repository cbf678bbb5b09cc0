// Bytes to UTF-8 text and back, in the encodings Chinese text comes in:
// UTF-8, GB18030 (file names from Windows machines, older forms) and GB2312
// (the pages the window reads and the site writes).
#pragma once

#include <string>
#include <string_view>

namespace osmerin {

bool isUtf8Text(std::string_view bytes);

// Bytes as UTF-8 text: as they are when they are UTF-8, else read as
// GB18030, as folders copied from Windows machines hold file names and as
// older pages send their forms.
std::string utf8OrGb18030Text(std::string_view bytes);
// GB18030 (and so GB2312) bytes as UTF-8; U+FFFD where they are no text.
std::string gb18030Text(std::string_view bytes);

// GB2312 (EUC-CN) bytes to UTF-8 text, as glibc's converter reads them.
// Never fails: each byte that does not begin a valid character becomes one
// U+FFFD and decoding resumes at the next byte.
std::string decodeGB2312(std::string_view bytes);

// UTF-8 HTML to GB2312; a character GB2312 lacks becomes a character
// reference (&#x20AC;), and a byte that is no character '?'.
std::string encodeGB2312(std::string_view text);

}  // namespace osmerin
