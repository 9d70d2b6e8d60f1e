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
        rate) are read after its own and held as long as the look ahead. */
    LibraryLookAhead (const juce::String& databasePath, const juce::String& regions, DecodedAudioBudget& budget, std::function<bool()> stop, juce::StringArray otherDatabases = {});

    /** Finishes, then lets go of the copy the helper decoded. */
    ~LibraryLookAhead();

    /** Tells the helper to end and waits for it (it asks between files and inside reads). Keeps
        the copy it decoded and the table it read until destruction, so the loader finds them
        alive. */
    void finish();

    /** Any thread: from now on only the table of database is worth reading (the host gave its
        rate): a table of another being read stops, the others are not begun; the decoding goes on. */
    void narrowTablesTo (const juce::String& database);

    /** Waits until the helper (of whichever look ahead owns the database) has promised the files
        it will decode (FileHashCheck::ReadPromise), or found it will decode none, so a check of
        those files takes their digests from the decode instead of reading them too. At once when
        the owner has no helper; ends when stop turns true. */
    void waitUntilPlanned();

private:
    void lookAhead (const juce::String& regions);
    bool isTableWanted (const juce::String& database);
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
    std::mutex tableLock;
    juce::String wantedTable; // tableLock; empty: every table
    std::shared_ptr<Plan> plan; // the owner's, shared with the look aheads of the same database

    LibraryLookAhead (const LibraryLookAhead&) = delete;
    LibraryLookAhead& operator= (const LibraryLookAhead&) = delete;
};
} // namespace sonaplex::audio
