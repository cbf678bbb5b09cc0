// The title a file name gives around its standard number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace osmerin::docsite {

// What remains of `name` (without its extension) around the number that
// stands at [from, to): without a serial number before it, separators at the
// edges, and the brackets the number stood in.
std::string titleAround(std::string_view name, std::size_t from, std::size_t to);

}  // namespace osmerin::docsite
