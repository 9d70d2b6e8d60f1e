#pragma once

#include "BudgetedAudio.h"
#include "LibraryReader.h"
#include "LoadTarget.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sonaplex::audio
{
class LibraryLookAhead;

/**
    A voice's libraries read off to the side until the voice asks for one: the read a choice made
    (the message thread's, whether or not audio runs), or one made before the host gave a rate,
    with the same library read at its other rates then. The read at the rate a request wants is
    handed over whole; one at another rate lends its decoded audio to the read at the wanted rate.

    The hand-over at the host's prepare lives here too: a read the host's new rate overtook keeps
    its look ahead decoding for the read at that rate, and once the host gives a rate, only that
    rate's table is worth reading.

    Threads: the voice's loader thread puts, takes, drops, reads other rates and keeps the look
    ahead, and asks hasReadyFor(); any thread asks mayHaveReadyFor(). Both read a summary that the
    lock guards (taken inside the loader's choice lock, never around it, and never held while the
    disk is looked at). isOvertaken() reads only the host's rate, from any thread.
*/
class ReadsAside
{
public:
    /** hostRate gives the rate the host plays at (0: none given yet), from any thread; carry takes
        what the reads at other rates find. Made and destroyed with the loader, on the thread that
        owns the voice (the loader thread stopped). */
    ReadsAside (DecodedAudioBudget& budget, std::function<double()> hostRate, std::function<void (LoadReport)> carry);
    ~ReadsAside();

    /** Loader: keeps read (and the same library read at other rates) in place of what was kept. */
    void put (std::unique_ptr<LibraryReader> read, std::vector<std::unique_ptr<LibraryReader>> atOtherRates);

    /** Loader threads: whether a read kept is of wanted's library, ready, still as it is on disk
        (a look at the disk), and at wanted's rate (any, while the host has given none). */
    bool hasReadyFor (const LoadTarget& wanted) const;

    /** Any thread: as hasReadyFor, without looking at the disk (the loader confirms it there). */
    bool mayHaveReadyFor (const LoadTarget& wanted) const;

    /** The digest the ready read serving wanted took of its sounds (empty: none kept). */
    juce::String digestOfReadyFor (const LoadTarget& wanted) const;

    /** Loader: the kept read that serves wanted, taken (the one at its rate brought forward, the
        others dropped); null when none does. A failure the rate had no part in serves any rate,
        as does giving up on a library that kept changing. */
    std::unique_ptr<LibraryReader> takeFor (const LoadTarget& wanted);

    /** Loader: the decoded audio of a kept read of path, with its share of the budget; everything
        kept goes. Empty when nothing of path is kept. */
    BudgetedAudio takeAudioOf (const juce::String& path);

    /** Loader: drops what is kept unless it is of path (empty: everything), the kept look ahead
        too, so its memory is back before another library is weighed against the budget, or as
        soon as the voice is to play no library or the one it has. */
    void dropUnlessOf (const juce::String& path);

    /** Loader: drops a ready read whose library was rebuilt in its place since. */
    void dropIfRebuilt();

    /** Loader: drops everything kept. */
    void clear();

    /** Any thread: whether the host plays at another rate than readRate (0: none taken yet). */
    bool isOvertaken (double readRate) const;

    /** Loader: reads first's library at its other rates after a read without a host rate (what they
        meet is carried as unasked for): only the host's once it gives one, and none when that is
        first's own. */
    std::vector<std::unique_ptr<LibraryReader>> readOtherRates (const LibraryReader& first, const juce::String& regions, const std::function<bool()>& shouldStop, const std::function<void (LibraryReader::Step)>& watch) const;

    /** Loader: takes the look ahead of library's read, keeping it when keep (a read the host's new
        rate stopped, still decoding for the read at that rate; or one made without a host rate,
        whose other rates' tables the reads at those rates take); lets go of the one kept before. */
    void keepLookAheadOf (LibraryReader& library, bool keep);

    /** Loader: lets go of the kept look ahead, once the reads it served have taken what it read. */
    void letGoOfLookAhead();

    /** Loader: whether a read of path is kept. */
    bool isOf (const juce::String& path) const noexcept { return read != nullptr && read->getPath() == path; }

private:
    /** What hasReadyFor() reads, with the lock. */
    struct Summary
    {
        LoadTarget target;
        bool ready = false;
        std::vector<double> otherRates;
    };

    /** Whether the summary is of a ready read serving wanted (the lock taken). */
    bool summaryServes (const LoadTarget& wanted) const;

    DecodedAudioBudget& budget;
    const std::function<double()> hostRate;
    const std::function<void (LoadReport)> carry;
    mutable std::mutex lock;
    std::unique_ptr<Summary> summary; // lock

    // The loader's own.
    std::unique_ptr<LibraryReader> read;
    std::vector<std::unique_ptr<LibraryReader>> atOtherRates;
    std::unique_ptr<LibraryLookAhead> keptLookAhead; // a stopped read's, decoding for the next
    juce::String lookAheadPath;                      // the library it decodes

    ReadsAside (const ReadsAside&) = delete;
    ReadsAside& operator= (const ReadsAside&) = delete;
};
} // namespace sonaplex::audio
