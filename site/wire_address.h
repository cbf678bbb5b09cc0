// How a typed address goes on the wire.
#pragma once

#include <string>
#include <string_view>

namespace osmerin {

// Percent-encodes what may not stand in a URL as typed, keeps slashes,
// '?' as the query start and already-encoded %XX, and drops the fragment.
std::string wireAddress(std::string_view address);

}  // namespace osmerin
