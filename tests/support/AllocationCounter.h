#pragma once

namespace sonaplex::test
{
/** What the calling thread allocated and freed while it counted. */
struct AllocationCounts
{
    long allocations = 0;
    long frees = 0;
};

/**
    Counts the calling thread's heap allocations and frees while alive. A program that links this
    replaces the global operators new and delete and, except under a sanitizer (which owns
    malloc), the malloc family: JUCE's containers grow through malloc and realloc, not new.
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
