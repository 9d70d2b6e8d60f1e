#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace corpusmaker
{
/**
    The allocator of sample buffers. Large buffers are mapped from the system and unmapped when freed,
    so their memory is back at once, and never stays in a thread's malloc arena where only that thread
    could use it again (glibc raises its mapping threshold to the size of the last large block freed).
    Elements are default-initialised: the loaders write every sample, and zeroing them first only costs.
    For the same reason mapped pages are made present when mapped, in one go: a fault per page costs
    far more, on a virtual machine most of all, and stalls every other thread taking faults meanwhile.
*/
template <typename T>
class SampleAllocator
{
public:
    using value_type = T;

    /** Buffers from this size on are mapped. */
    static constexpr size_t mappedFromBytes = size_t{1} << 20;

    SampleAllocator() = default;

    template <typename U>
    SampleAllocator (const SampleAllocator<U>&) noexcept
    {
    }

    T* allocate (size_t count)
    {
        const auto bytes = count * sizeof (T);
        void* memory = bytes >= mappedFromBytes ? ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                                                : std::malloc (bytes);
        if (memory == nullptr || memory == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*> (memory);
    }

    void deallocate (T* memory, size_t count) noexcept
    {
        const auto bytes = count * sizeof (T);
        if (bytes >= mappedFromBytes)
            ::munmap (memory, bytes);
        else
            std::free (memory);
    }

    template <typename U>
    void construct (U* element) noexcept
    {
        ::new (static_cast<void*> (element)) U;
    }

    template <typename U, typename... Args>
    void construct (U* element, Args&&... args)
    {
        ::new (static_cast<void*> (element)) U (std::forward<Args> (args)...);
    }

    template <typename U>
    bool operator== (const SampleAllocator<U>&) const noexcept
    {
        return true;
    }

    template <typename U>
    bool operator!= (const SampleAllocator<U>&) const noexcept
    {
        return false;
    }
};

/** One channel of samples, in memory that goes back to the system when the buffer goes. */
using SampleBuffer = std::vector<float, SampleAllocator<float>>;
} // namespace corpusmaker
