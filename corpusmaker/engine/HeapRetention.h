#pragma once

namespace corpusmaker
{
/**
    While one of these lives, the C library keeps the memory that is freed for the next allocation
    instead of giving it back to the system: a build frees and allocates the same few megabytes for
    every file, and memory given back and taken again costs a page fault per 4 KB, which on a
    virtual machine is most of the time a build takes. When the last one goes, the free memory goes
    back, on a thread of its own that the next holder (or the program's end) waits for. Holders may
    nest and live on several threads. Linux and glibc only.
*/
class HeapRetention
{
public:
    HeapRetention();
    ~HeapRetention();

    /** Gives the free memory of every thread's heap back to the system now. */
    static void releaseFreeMemory();

private:
    HeapRetention (const HeapRetention&) = delete;
    HeapRetention& operator= (const HeapRetention&) = delete;
};
} // namespace corpusmaker
