#include "AllocationCounter.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define SONAPLEX_TEST_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define SONAPLEX_TEST_COUNTS_MALLOC 0
#endif
#endif
#ifndef SONAPLEX_TEST_COUNTS_MALLOC
#define SONAPLEX_TEST_COUNTS_MALLOC 1
#endif

namespace
{
thread_local bool countingThisThread = false;
thread_local long allocationsCounted = 0;
thread_local long freesCounted = 0;
thread_local long locksCounted = 0;

void noteAllocation() noexcept
{
    if (countingThisThread)
        ++allocationsCounted;
}

void noteFree (void* p) noexcept
{
    if (p != nullptr && countingThisThread)
        ++freesCounted;
}

constexpr bool countsMalloc = SONAPLEX_TEST_COUNTS_MALLOC != 0;

// A test that runs out of memory has failed anyway; aborting keeps the replacement free of throws.
void* allocateForNew (std::size_t size) noexcept
{
    if (!countsMalloc)
        noteAllocation();
    auto* const p = std::malloc (size == 0 ? 1 : size);
    if (p == nullptr)
        std::abort();
    return p;
}

void* allocateAlignedForNew (std::size_t size, std::align_val_t alignment) noexcept
{
    // aligned_alloc is not among the counted malloc functions.
    noteAllocation();
    const auto align = (std::size_t) alignment;
    auto* const p = std::aligned_alloc (align, (size + align - 1) / align * align);
    if (p == nullptr)
        std::abort();
    return p;
}

void freeForDelete (void* p) noexcept
{
    if (!countsMalloc)
        noteFree (p);
    std::free (p);
}
} // namespace

namespace sonaplex::test
{
AllocationCountingScope::AllocationCountingScope() noexcept
{
    countingThisThread = true;
}

AllocationCountingScope::~AllocationCountingScope()
{
    countingThisThread = false;
}

void resetAllocationCounts() noexcept
{
    allocationsCounted = 0;
    freesCounted = 0;
    locksCounted = 0;
}

AllocationCounts getAllocationCounts() noexcept
{
    return {allocationsCounted, freesCounted, locksCounted};
}
} // namespace sonaplex::test

#if SONAPLEX_TEST_COUNTS_MALLOC
// Visible to the dynamic linker whatever the build's default, so that the shared libraries'
// allocations and locks come here too.
#define SONAPLEX_TEST_INTERPOSED __attribute__ ((visibility ("default")))
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    SONAPLEX_TEST_INTERPOSED void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    SONAPLEX_TEST_INTERPOSED void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    SONAPLEX_TEST_INTERPOSED void* realloc (void* p, std::size_t size) noexcept
    {
        noteAllocation();
        noteFree (p);
        return __libc_realloc (p, size);
    }

    SONAPLEX_TEST_INTERPOSED void free (void* p) noexcept
    {
        noteFree (p);
        __libc_free (p);
    }

    SONAPLEX_TEST_INTERPOSED int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        // The C library's own, found past this program; the loader's lookup locks nothing that
        // comes back here.
        using Lock = int (*) (pthread_mutex_t*);
        static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        if (countingThisThread)
            ++locksCounted;
        return next (mutex);
    }
}
#endif

void* operator new (std::size_t size)
{
    return allocateForNew (size);
}
void* operator new[] (std::size_t size)
{
    return allocateForNew (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateForNew (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateForNew (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAlignedForNew (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAlignedForNew (size, a);
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAlignedForNew (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAlignedForNew (size, a);
}
void operator delete (void* p) noexcept
{
    freeForDelete (p);
}
void operator delete[] (void* p) noexcept
{
    freeForDelete (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    freeForDelete (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    freeForDelete (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    freeForDelete (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    freeForDelete (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    freeForDelete (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    freeForDelete (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    freeForDelete (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    freeForDelete (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    freeForDelete (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    freeForDelete (p);
}
