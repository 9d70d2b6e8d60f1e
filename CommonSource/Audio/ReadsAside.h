#pragma once

#include "HeldAudio.h"
#include "LibraryReader.h"
#include "LoadTarget.h"

#include <memory>
#include <mutex>
#include <vector>

namespace sonaplex::audio
{
/**
    A voice's libraries read off to the side until the voice asks for one: the read a choice made
    (the message thread's, whether or not audio runs), or one made before the host gave a rate,
    with the same library read at its other rates then. The read at the rate a request wants is
    handed over whole; one at another rate lends its decoded audio to the read at the wanted rate.

    Threads: the voice's loader thread puts, takes and drops; any thread asks holds(), which reads
    a summary that the lock guards (taken inside the loader's choice lock, never around it).
*/
class ReadsAside
{
public:
    explicit ReadsAside (DecodedAudioBudget& budget);
    ~ReadsAside();

    /** Loader: keeps read (and the same library read at other rates) in place of what was kept. */
    void put (std::unique_ptr<LibraryReader> read, std::vector<std::unique_ptr<LibraryReader>> atOtherRates);

    /** Any thread: whether a read kept is of wanted's library, ready, still as it is on disk, and
        at wanted's rate (any, while the host has given none). */
    bool holds (const LoadTarget& wanted) const;

    /** Loader: the kept read that serves wanted, taken (the one at its rate brought forward, the
        others dropped); null when none does. A failure the rate had no part in serves any rate,
        as does giving up on a library that kept changing. */
    std::unique_ptr<LibraryReader> takeFor (const LoadTarget& wanted);

    /** Loader: the decoded audio of a kept read of path, with its holding in the budget; everything
        kept goes. Empty when nothing of path is kept. */
    HeldAudio takeAudioOf (const juce::String& path);

    /** Loader: drops what is kept unless it is of path, so its memory is back before another library
        is weighed against the budget. */
    void dropUnlessOf (const juce::String& path);

    /** Loader: drops a ready read whose library was rebuilt in its place since. */
    void dropIfRebuilt();

    /** Loader: drops everything kept. */
    void clear();

    /** Loader: whether a read of path is kept. */
    bool isOf (const juce::String& path) const noexcept { return read != nullptr && read->getPath() == path; }

private:
    /** What holds() reads, with the lock. */
    struct Summary
    {
        LoadTarget target;
        bool ready = false;
        std::vector<double> otherRates;
    };

    DecodedAudioBudget& budget;
    mutable std::mutex lock;
    std::unique_ptr<Summary> summary; // lock

    // The loader's own.
    std::unique_ptr<LibraryReader> read;
    std::vector<std::unique_ptr<LibraryReader>> atOtherRates;

    ReadsAside (const ReadsAside&) = delete;
    ReadsAside& operator= (const ReadsAside&) = delete;
};
} // namespace sonaplex::audio
