#include "HeapRetention.h"

#include <malloc.h>
#include <mutex>

namespace corpusmaker
{
namespace
{
    std::mutex holdersLock;
    int holders = 0;

    // glibc's own starting values, which it would otherwise move itself.
    constexpr int defaultMmapThresholdBytes = 128 * 1024;
    constexpr int defaultTrimThresholdBytes = 128 * 1024;

    // Blocks up to glibc's largest mapping threshold come from the heap, and up to 512 MB of free
    // heap is kept: more than a build's files need at once, less than a machine would miss.
    constexpr int retainedMmapThresholdBytes = 32 << 20;
    constexpr int retainedTrimThresholdBytes = 512 << 20;
} // namespace

HeapRetention::HeapRetention()
{
    const std::lock_guard<std::mutex> guard (holdersLock);
    if (holders++ == 0)
    {
        ::mallopt (M_MMAP_THRESHOLD, retainedMmapThresholdBytes);
        ::mallopt (M_TRIM_THRESHOLD, retainedTrimThresholdBytes);
    }
}

HeapRetention::~HeapRetention()
{
    const std::lock_guard<std::mutex> guard (holdersLock);
    if (--holders == 0)
    {
        ::mallopt (M_TRIM_THRESHOLD, defaultTrimThresholdBytes);
        ::mallopt (M_MMAP_THRESHOLD, defaultMmapThresholdBytes);
        releaseFreeMemory();
    }
}

void HeapRetention::releaseFreeMemory()
{
    ::malloc_trim (0);
}
} // namespace corpusmaker
