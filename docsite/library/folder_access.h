// Why a library's folder cannot be served, said where the fix is; and its
// name as pages show it.
#pragma once

#include <filesystem>
#include <string>

namespace osmerin::docsite {

// Empty when this account can read the folder; else one line that says it
// is missing, or which folder on the way this account may not enter and
// what to run (a folder under a home folder that Debian made 0700, say).
std::string accessTrouble(const std::filesystem::path& folder);

// The folder's own name, even when given as "." or with a slash at its end.
std::string folderNameOf(const std::filesystem::path& folder);

}  // namespace osmerin::docsite
