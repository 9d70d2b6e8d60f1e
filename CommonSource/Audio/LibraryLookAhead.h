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
    /** Starts looking ahead in databasePath with regions (unless another loader already does);
        the helper ends when stop turns true or finish is called. */
    LibraryLookAhead (const juce::String& databasePath, const juce::String& regions, DecodedAudioBudget& budget, std::function<bool()> stop);

    /** Finishes, then lets go of the copy the helper decoded. */
    ~LibraryLookAhead();

    /** Tells the helper to end and waits for it (it asks between files and inside reads). Keeps
        the copy it decoded and the table it read until destruction, so the loader finds them
        alive. */
    void finish();

    /** Waits until the helper has promised the files it will decode (FileHashCheck::ReadPromise),
        or found it will decode none, so a check of those files takes their digests from the
        decode instead of reading them too. At once without a helper; ends when stop turns true. */
    void waitUntilPlanned();

private:
    void lookAhead (const juce::String& regions);
    void markPlanned();

    const juce::String databasePath;
    DecodedAudioBudget& budget;
    const std::function<bool()> shouldStop;
    std::atomic<bool> done{false};
    std::shared_ptr<const DecodedLibrary> decoded;
    std::unique_ptr<ClusteringSearch> scratch; // holds the table read, which is only lent while held
    std::unique_ptr<std::thread> helper;
    bool ownsDatabase = false;
    std::mutex planLock;
    std::condition_variable planChanged;
    bool isPlanned = false;

    LibraryLookAhead (const LibraryLookAhead&) = delete;
    LibraryLookAhead& operator= (const LibraryLookAhead&) = delete;
};
} // namespace sonaplex::audio
