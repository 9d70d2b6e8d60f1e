#include "HostLibrarySwapper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

namespace sonaplex::host
{
LibrarySwapper::LibrarySwapper (const juce::File& libraryToSwap, const juce::File& otherBuild, int interval, int away, int swapsToMake)
    : library (libraryToSwap)
    , other (otherBuild)
    , aside (libraryToSwap.getSiblingFile ("." + libraryToSwap.getFileName() + " (swapping)"))
    , intervalMs (interval)
    , awayMs (away)
    , maxSwaps (swapsToMake)
    , thread ([this]
              { run(); })
{
}

LibrarySwapper::~LibrarySwapper()
{
    stop();
}

int LibrarySwapper::stop()
{
    {
        const std::lock_guard<std::mutex> locked (lock);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
    return failed ? -1 : swaps.load();
}

bool LibrarySwapper::waitFor (int milliseconds)
{
    std::unique_lock<std::mutex> locked (lock);
    return !wake.wait_for (locked, std::chrono::milliseconds (milliseconds), [this]
                           { return stopping; });
}

void LibrarySwapper::run()
{
    const auto move = [this] (const juce::File& from, const juce::File& to)
    {
        if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
            return true;
        std::cerr << "could not rename " << from.getFullPathName() << " to " << to.getFullPathName() << std::endl;
        failed = true;
        ended = true;
        return false;
    };
    while ((maxSwaps <= 0 || swaps < maxSwaps) && waitFor (intervalMs))
    {
        // The library is away between the first two renames; a swap begun is always completed.
        if (!move (library, aside))
            return;
        const auto awaySince = std::chrono::steady_clock::now();
        std::this_thread::sleep_for (std::chrono::milliseconds (awayMs));
        if (!move (other, library))
            return;
        const auto away = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - awaySince).count();
        longestAway = std::max (longestAway.load(), static_cast<int> (away));
        if (!move (aside, other))
            return;
        ++swaps;
    }
    ended = true;
}
} // namespace sonaplex::host
