#pragma once

#include "MessagePump.h"
#include "WaitLimit.h"

#include <CommonSource/Audio/Library/LibraryLoader.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace sonaplex::audio::test
{
/** A step's name as the step log writes it. */
inline const char* nameOf (LibraryLoader::Step step)
{
    using Step = LibraryLoader::Step;
    switch (step)
    {
        case Step::locate:
            return "locate";
        case Step::findDatabase:
            return "findDatabase";
        case Step::openDatabase:
            return "openDatabase";
        case Step::checkFiles:
            return "checkFiles";
        case Step::readTables:
            return "readTables";
        case Step::loadAudio:
            return "loadAudio";
        case Step::install:
            return "install";
    }
    return "?";
}

/** While it lives, a library that keeps changing while it is read is given up on after the fewest
    reads, rather than after the time a rebuild may take. */
struct FewestReadsOfAChangingLibrary
{
    FewestReadsOfAChangingLibrary()
    {
        LibraryReader::setSettleLimitMs (0);
        LibraryReader::setGiveUpLimitMs (0);
    }
    ~FewestReadsOfAChangingLibrary()
    {
        LibraryReader::setSettleLimitMs (LibraryReader::defaultSettleLimitMs);
        LibraryReader::setGiveUpLimitMs (LibraryReader::defaultGiveUpLimitMs);
    }
};

/** While it lives, a library that keeps changing while it is read is read again for as long as a
    test's rebuilds take on a busy machine, so only its holding still ends the reads. */
struct PatientReadsOfAChangingLibrary
{
    PatientReadsOfAChangingLibrary() { LibraryReader::setSettleLimitMs (sonaplex::test::waitLimitMs); }
    ~PatientReadsOfAChangingLibrary() { LibraryReader::setSettleLimitMs (LibraryReader::defaultSettleLimitMs); }
};

/** While it lives, a read of a library that keeps changing waits for it to hold still no longer
    than the settle limit: given up on as soon as a read may be, rather than after the minutes a
    voice waits for a library to hold still. */
struct GiveUpOnAChangingLibraryAtTheSettleLimit
{
    GiveUpOnAChangingLibraryAtTheSettleLimit() { LibraryReader::setGiveUpLimitMs (0); }
    ~GiveUpOnAChangingLibraryAtTheSettleLimit() { LibraryReader::setGiveUpLimitMs (LibraryReader::defaultGiveUpLimitMs); }
};

/** The steps a voice's loader begins, as they begin (on the loader thread; a choice's steps are
    written "choice <step>"). A step can be held: the loader then waits at its start until the
    test lets it go on. Give it a longer life than the voice it watches. */
class StepLog : public LibraryLoader::StepObserver
{
public:
    using Step = LibraryLoader::Step;

    ~StepLog() override { letGo(); }

    void stepStarted (Step step, bool forChoice) override
    {
        std::unique_lock<std::mutex> lock (mutex);
        steps.add (juce::String (forChoice ? "choice " : "") + nameOf (step));
        changed.notify_all();
        if (held.has_value() && *held == step)
        {
            held.reset();
            waitHere (lock);
        }
    }

    void readReturned (bool) override
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (isHeldAfterRead)
        {
            isHeldAfterRead = false;
            waitHere (lock);
        }
    }

    /** The next time the loader begins step, it waits there. */
    void holdAt (Step step)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        held = step;
    }

    /** The next time a read of the loader returns, the loader waits there, before it looks at
        why the read returned (what it found is carried already). */
    void holdAfterRead()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        isHeldAfterRead = true;
    }

    /** Waits, without running the message loop (nothing the voice carries is delivered), until
        the loader waits at the held step (at most 30 s). */
    bool waitUntilHoldingUndelivered()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (30), [this]
                                 { return isHolding; });
    }

    /** Runs the message loop until the loader waits at the held step (at most 30 s). */
    bool waitUntilHolding()
    {
        return sonaplex::test::pumpUntil ([this]
                                          {
                                              const std::lock_guard<std::mutex> lock (mutex);
                                              return isHolding; },
                                          30000);
    }

    /** Whether the loader waits at the held step now. */
    bool isHoldingNow()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return isHolding;
    }

    /** Lets the loader go on. */
    void letGo()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        isHolding = false;
        changed.notify_all();
    }

    /** Waits until the loader begins a step after this call, at most bound; whether it did. */
    bool waitForNextStep (std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto before = steps.size();
        return changed.wait_for (lock, bound, [this, before]
                                 { return steps.size() > before; });
    }

    /** The steps begun so far, oldest first. */
    juce::StringArray taken()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return steps;
    }

private:
    void waitHere (std::unique_lock<std::mutex>& lock)
    {
        isHolding = true;
        changed.notify_all();
        // Bounded, so a failed test that never lets go still ends (with the voice deleted).
        changed.wait_for (lock, std::chrono::seconds (60), [this]
                          { return !isHolding; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    juce::StringArray steps;
    std::optional<Step> held;
    bool isHolding = false;
    bool isHeldAfterRead = false;
};
} // namespace sonaplex::audio::test
