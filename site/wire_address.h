// How a typed address goes on the wire.
#pragma once

#include <string>
#include <string_view>

namespace osmerin {

// Percent-encodes what may not stand in a URL as typed, keeps slashes,
// '?' as the query start and already-encoded %XX, and drops the fragment.
std::string wireAddress(std::string_view address);

// Every byte as %XX but ASCII letters, digits, "-._~" and those in `kept`:
// with `kept` empty, text that stands as one path segment and reads back as
// itself, whatever it holds ('/', '?', '#', '%').
std::string percentEncoded(std::string_view text, std::string_view kept = "");

}  // namespace osmerin
