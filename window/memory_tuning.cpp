/*
 * Raises glibc's heap trim threshold to 256 MiB; does nothing elsewhere.
 */
#include "window/memory_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace osmerin {

void keepFreedMemoryForNextSearch() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace osmerin
