#pragma once

namespace osmerin {

// Each search frees a result page's parse tree, megabytes of small nodes.
// By default glibc hands that memory back to the system and page-faults it
// in again on the next search, which costs more than the parse itself; keep
// it instead. Call once, at start-up.
void keepFreedMemoryForNextSearch();

}  // namespace osmerin
