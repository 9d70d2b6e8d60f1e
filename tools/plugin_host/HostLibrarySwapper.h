#pragma once

// A library folder swapped with another build of it, as a library rebuilt in its place again and
// again: by two renames, the library away between them.

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonaplex::host
{
/** Swaps library with other (another build of it) on a thread of its own from construction on:
    library renamed aside, awayMs later other renamed into its place, and the build set aside
    renamed to where other was; again every intervalMs, maxSwaps times (0: until stopped), after
    which the library holds still. Stops with the swap under way completed, so one whole build is
    in place. */
class LibrarySwapper
{
public:
    LibrarySwapper (const juce::File& library, const juce::File& other, int intervalMs, int awayMs, int maxSwaps = 0);
    ~LibrarySwapper();

    /** Stops swapping and waits for the thread; the swaps made, or -1 when a rename failed. */
    int stop();
    /** The swaps completed so far. Any thread. */
    int swapsMade() const noexcept { return swaps.load(); }
    /** Whether the swapping has ended (maxSwaps made, a rename failed, or stopped). Any thread. */
    bool hasEnded() const noexcept { return ended.load(); }
    /** The longest the library was away between two renames, in milliseconds (a busy machine
        holds the swapping thread up well past awayMs). */
    int longestAwayMs() const noexcept { return longestAway.load(); }

private:
    void run();
    bool waitFor (int milliseconds);

    const juce::File library, other, aside;
    const int intervalMs, awayMs, maxSwaps;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<int> swaps{0};
    std::atomic<bool> failed{false};
    std::atomic<int> longestAway{0};
    std::atomic<bool> ended{false};
    std::thread thread;
};
} // namespace sonaplex::host
