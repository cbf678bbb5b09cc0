// Big buffers are faulted in 2 MiB at a time instead of 4 KiB: on a large
// result page, taking the faults page by page cost more than the work done
// in the memory.
#pragma once

#include <cstddef>

namespace osmerin {

constexpr std::size_t hugePageSize = std::size_t{2} << 20;

// Asks for big pages over the whole big pages inside [at, at + size), before
// anything touches them. Only advice: it changes no content.
void adviseHugePages(void* at, std::size_t size);

}  // namespace osmerin
