// A hash that stays the same across runs, builds and machines, for names
// made from paths (docIDs, the store's folder).
#pragma once

#include <cstdint>
#include <string_view>

namespace osmerin::docsite {

// FNV-1a, 64 bits.
inline std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace osmerin::docsite
