#include "HeapRetention.h"

#include <malloc.h>
#include <mutex>
#include <system_error>
#include <thread>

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

    // Giving the free memory back takes a while (every page of it is unmapped); a build is done
    // without it, so it happens on a thread of its own, which the next holder, or the program's
    // end, waits for.
    struct Trimmer
    {
        std::thread thread;

        void start()
        {
            wait();
            try
            {
                thread = std::thread (&HeapRetention::releaseFreeMemory);
            }
            catch (const std::system_error&)
            {
                HeapRetention::releaseFreeMemory();
            }
        }

        void wait()
        {
            if (thread.joinable())
                thread.join();
        }

        ~Trimmer() { wait(); }
    };

    Trimmer& getTrimmer()
    {
        static Trimmer trimmer;
        return trimmer;
    }
} // namespace

HeapRetention::HeapRetention()
{
    const std::lock_guard<std::mutex> guard (holdersLock);
    if (holders++ == 0)
    {
        getTrimmer().wait();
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
        getTrimmer().start();
    }
}

void HeapRetention::releaseFreeMemory()
{
    ::malloc_trim (0);
}
} // namespace corpusmaker
