// HTTP dates (RFC 9110, 5.6.7), as the validators of a download use them.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace osmerin::docsite {

// "Sun, 06 Nov 1994 08:49:37 GMT", whatever the locale.
std::string httpDate(std::time_t time);

// The preferred form above; the two obsolete forms a recipient must also
// read. Nothing for anything else.
std::optional<std::time_t> parseHttpDate(std::string_view text);

}  // namespace osmerin::docsite
