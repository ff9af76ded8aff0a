#include "util/MemoryPolicy.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Freed memory above 64 MB at the top of the heap still goes back to the system, so a
    // large picture or file loaded once does not stay with the process.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}
