#include "window/memory_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace osmerin {

void keepFreedMemoryForNextSearch() {
#if defined(__GLIBC__)
    // A search of the largest page the request accepts (32 MiB) frees well
    // under this at once.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace osmerin
