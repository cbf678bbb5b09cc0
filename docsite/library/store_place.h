// Where the store of a folder's library is kept: never in the folder.
#pragma once

#include <filesystem>

namespace osmerin::docsite {

// Under $CACHE_DIRECTORY (a service's) or else $XDG_CACHE_HOME/osmerin
// (~/.cache/osmerin by default), in a folder named after a hash of the
// folder's real path. Empty when there is no such place.
std::filesystem::path storePathFor(const std::filesystem::path& folder);

}  // namespace osmerin::docsite
