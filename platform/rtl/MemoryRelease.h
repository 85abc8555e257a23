#pragma once
// How the program gives memory back to the system.
//
// A run of the program (an export, the read of a workbook) takes hundreds of
// megabytes for a moment, much of it on worker threads, and frees it when it
// ends. The C library's allocator would keep much of that: it raises the size
// above which it returns the free end of a heap as large blocks come and go,
// and each worker thread's heap keeps its free end up to that size. So a
// window that runs again and again would grow by each run. Every program
// linked with this library therefore starts with fixed sizes (the
// allocator's defaults, 128 KiB): the free end of every heap goes back as it
// is freed, and blocks of that size and more are mapped of their own and
// unmapped when freed. Where the allocator offers no such setting nothing
// changes.

// Gives back the free pages that the heaps still hold inside them once a
// large piece of work has ended (an export run, the read of a workbook):
// those of every thread's heap. Cheap next to the work: a walk of the free
// lists. Where the allocator offers no such call it does nothing.
void ReleaseFreeMemory();
