#pragma once

namespace sonaplex::test
{
/** What the calling thread allocated and freed, and the mutexes it locked, while it counted. */
struct AllocationCounts
{
    long allocations = 0;
    long frees = 0;
    long locks = 0;
};

/**
    Counts the calling thread's heap allocations and frees while alive. A program that links this
    replaces the global operators new and delete and, except under a sanitizer (which owns
    malloc), the malloc family: JUCE's containers grow through malloc and realloc, not new. Outside
    a sanitizer it counts the thread's pthread_mutex_lock calls too (JUCE's CriticalSection and
    std::mutex both lock through it); under one, locks count as 0.
*/
class AllocationCountingScope
{
public:
    AllocationCountingScope() noexcept;
    ~AllocationCountingScope();

    AllocationCountingScope (const AllocationCountingScope&) = delete;
    AllocationCountingScope& operator= (const AllocationCountingScope&) = delete;
};

/** Sets the calling thread's counts back to zero. */
void resetAllocationCounts() noexcept;

/** The calling thread's counts since its last reset. */
AllocationCounts getAllocationCounts() noexcept;
} // namespace sonaplex::test
