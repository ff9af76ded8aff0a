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
    // Fixing the trim threshold also fixes the threshold above which a block gets pages of its
    // own (128 KB), and those pages go back to the system when the block is freed. A list of
    // 50,000 combo entries or a grid's row array is such a block, and every refill faulted it
    // in again. Blocks up to 32 MB (the allocator's own upper limit for this) now come from
    // the heap; a large picture or file still gets pages of its own and returns them.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}
