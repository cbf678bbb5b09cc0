// What must hold for any input; a broken rule aborts the fuzzer.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace osmerin::fuzz {

inline void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

}  // namespace osmerin::fuzz
