/*
 * Rounds a buffer's start up and its end down to big-page boundaries and advises the kernel on
 * what lies between, if anything does.
 */
#include "site/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace osmerin {

void adviseHugePages(void* at, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t from = (start + hugePageSize - 1) / hugePageSize * hugePageSize;
    const std::uintptr_t to = (start + size) / hugePageSize * hugePageSize;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace osmerin
