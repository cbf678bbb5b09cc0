// libxml2's memory for one parse, from a region of its own that is dropped
// whole afterwards. A result page's tree is a million small nodes or more:
// from the ordinary heap they cost a fifth of the parse in malloc and free,
// and they leave the heap fragmented for whatever the program does next.
#pragma once

#include <libxml/tree.h>

namespace osmerin {

class ParseArena {
  public:
    // From here on, this thread's libxml2 allocations come from the region
    // (unless another thread holds it, or it cannot be had: then the heap).
    ParseArena();
    // Drops everything allocated since; nothing may use it any more.
    ~ParseArena();
    // Frees a tree parsed since. When all of it is in the region, it is left
    // for the region to drop: walking a big tree again only to free it node
    // by node cost more than a tenth of the extraction.
    void freeTree(xmlDoc* doc) const;
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

  private:
    bool holding_ = false;
};

}  // namespace osmerin
