/*
 * Chooses a cache base from the environment and appends a directory named after a hash of the
 * library folder's resolved path, so that one folder reached by several spellings or links shares
 * one store. It only builds the path and creates nothing.
 */
#include "docsite/library/store_place.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "docsite/library/stable_hash.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;

std::filesystem::path storePathFor(const fs::path& folder) {
    const auto absolute = [](const char* name) {
        const char* value = std::getenv(name);
        // A relative value counts as unset, so the next variable in the chain is tried.
        return value != nullptr && value[0] == '/' ? std::string_view(value) : std::string_view();
    };
    fs::path cache;
    if (const auto service = absolute("CACHE_DIRECTORY"); !service.empty())
        cache = service.substr(0, service.find(':'));  // the first of those it names
    else if (const auto xdg = absolute("XDG_CACHE_HOME"); !xdg.empty())
        cache = fs::path(xdg) / "osmerin";
    else if (const auto home = absolute("HOME"); !home.empty())
        cache = fs::path(home) / ".cache" / "osmerin";
    else
        return {};
    std::error_code error;
    fs::path real = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) real = folder;
    // Sixteen hex digits, zero-padded, and the terminating null.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(fnv1a(real.native())));
    return cache / "docsite" / hash / "library.sqlite";
}

}  // namespace osmerin::docsite
