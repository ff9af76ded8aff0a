#pragma once
// How the process hands freed memory back to the system.

// Keeps freed memory at the top of the heap for reuse, up to a limit, instead of returning it
// to the system after every large free. Writing a report frees and allocates a page buffer
// for every page; with the allocator's default, each page then faults its memory in again,
// which made PDF output half as fast again as it needs to be. Call once, early in main.
void KeepFreedMemoryForReuse();
