#pragma once

#include "DecodedAudioBudget.h"
#include "SharedLibraryAudio.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sonaplex::audio
{
class ClusteringSearch;

/**
    While a loader checks every file of a library by its hash, a helper thread reads the frame
    table and decodes the audio of the files the check will most likely find: the check still
    decides, and what it decides is then found ready (or read afresh when it differs). One look
    ahead per database runs in the process: voices loading it together share the first one's.
    Loader threads only.
*/
class LibraryLookAhead
{
public:
    /** Whether the look ahead that owns a database has promised the files it will decode. */
    struct Plan
    {
        std::mutex lock;
        std::condition_variable changed;
        bool isPlanned = false; // lock
    };

    /** Starts looking ahead in databasePath with regions (unless another loader already does);
        the helper ends when stop turns true or finish is called. The frame tables of
        otherDatabases (the same library at its other rates, read while the host has given no
        rate) are read beside its own and held as long as the look ahead. hostsDatabase, asked on
        the helper's threads, names the database at the host's rate once it gives one ("" while
        none): from then on only that table is worth reading, a table of another being read
        stops and the others are not begun; the decoding goes on. */
    LibraryLookAhead (const juce::String& databasePath, const juce::String& regions, DecodedAudioBudget& budget, std::function<bool()> stop, juce::StringArray otherDatabases = {}, std::function<juce::String()> hostsDatabase = {});

    /** Finishes, then lets go of the copy the helper decoded. */
    ~LibraryLookAhead();

    /** Tells the helper to end and waits for it (it asks between files and inside reads). Keeps
        the copy it decoded and the table it read until destruction, so the loader finds them
        alive. */
    void finish();

    /** Waits until the helper (of whichever look ahead owns the database) has promised the files
        it will decode (FileHashCheck::ReadPromise), or found it will decode none, so a check of
        those files takes their digests from the decode instead of reading them too. At once when
        the owner has no helper; ends when stop turns true. */
    void waitUntilPlanned();

private:
    void lookAhead (const juce::String& regions);
    bool isTableWanted (const juce::String& database) const;
    void markPlanned();

    const juce::String databasePath;
    DecodedAudioBudget& budget;
    const std::function<bool()> shouldStop;
    std::atomic<bool> done{false};
    std::shared_ptr<const DecodedLibrary> decoded;
    std::unique_ptr<ClusteringSearch> scratch; // holds the table read, which is only lent while held
    const juce::StringArray otherDatabases;
    std::vector<std::unique_ptr<ClusteringSearch>> otherScratch; // their tables, held alike
    std::unique_ptr<std::thread> helper;
    bool ownsDatabase = false;
    const std::function<juce::String()> hostsDatabase;
    std::shared_ptr<Plan> plan; // the owner's, shared with the look aheads of the same database

    LibraryLookAhead (const LibraryLookAhead&) = delete;
    LibraryLookAhead& operator= (const LibraryLookAhead&) = delete;
};
} // namespace sonaplex::audio
