#pragma once

#include "DBManager.h"
#include "LibraryStaging.h"

#include <platform/LibraryNameRule.h>

#include <functional>
#include <optional>
#include <vector>

namespace corpusmaker
{
/**
    Runs a whole library build on the calling thread, as the builder's "Library Build" thread does:
    checks the request, builds into a staging folder of its own beside the root of all libraries
    (so no reader sees a half-built library and builds running at once never meet), analyses the
    folder once for all rates and rebuilds one database per rate, removes the working folders, moves the finished library into
    the root (replacing one of the same name whole, only then) and writes the report. A failed,
    refused or stopped build leaves the root as it was and no staging folder behind.
*/
class LibraryBuilder
{
public:
    /** The rates a library can be built at, in the order the passes run. */
    static const std::vector<int>& availableRates();

    /** The largest media folder accepted, in bytes (files directly inside it). */
    static constexpr juce::int64 folderSizeLimit = 1000000000;

    /** The longest library name in UTF-8 bytes: the plug-in lists no longer one. */
    static constexpr int maxNameBytes = sonaplex::platform::maxLibraryNameBytes;

    struct Settings
    {
        juce::File mediaFolder;
        juce::String libraryName;
        std::vector<int> rates;         // any of availableRates(); passes run in that list's order
        juce::File librariesRoot;       // empty: getLibrariesFolder()
        std::optional<uint64_t> idSeed; // reproducible identifiers for tests and tools
        int threads = 0;                // threads that analyse the files; 0: every core. The library is the same for any count
    };

    enum class Outcome
    {
        done,      // library kept (maybe with warnings)
        notUsable, // no usable file, none analysable or no frame to play: library deleted
        refused,   // the request failed its checks; nothing was touched
        failed,    // a folder or database could not be written, or memory ran out: library deleted
        stopped    // the stop check fired: library deleted, no report
    };

    struct Report
    {
        Outcome outcome = Outcome::refused;
        juce::StringArray messages; // in the order the windows open; the last lies on top
        juce::String errorDetail;   // for failed: what could not be written
        bool filesCounted = false;  // false when the build ended before the folder was counted
        int soundFileCount = 0;     // the .wav, .aif and .ogg files directly in the folder
        int skippedCount = 0;       // the other entries of the folder, each named in a warning line
        int usableCount = 0;        // sound files that gave frames: averaged over the passes, as all below
        int tooShortCount = 0;      // under one second
        int oneSecondCount = 0;     // exactly one second: stored, but no frame to play
        int unreadableCount = 0;
        int outOfMemoryCount = 0;
        int badNameCount = 0;                // of the unreadable ones: not read because their names are not UTF-8
        juce::StringArray unreadableFiles;   // their names, each once, in folder order; as the lists below
        juce::StringArray unreadableReasons; // why each of unreadableFiles could not be read, same order
        juce::StringArray badNameFiles;
        juce::StringArray tooShortFiles;
        juce::StringArray oneSecondFiles;
        juce::StringArray outOfMemoryFiles;
        bool libraryKept = false;
        juce::File libraryFolder; // root/NAME; empty for a name that names no folder there
    };

    /** A builder working through the given manager (which keeps its identifiers across builds). */
    explicit LibraryBuilder (DBManager& manager);

    /** The first message that refuses START (no rate, blank or impossible name, missing or unreadable folder, folder of 1 GB or more), or nothing. */
    static std::optional<juce::String> checkRequest (const Settings& settings);

    /** Why name cannot name a library that the plug-in lists, or nothing when it can. */
    static std::optional<juce::String> checkName (const juce::String& name);

    /** True when the regular files directly inside folder add up to less than folderSizeLimit. */
    static bool isFolderSmallEnough (const juce::File& folder);

    /** Checks the request, replaces the library folder and runs the build; shouldStop is polled throughout. */
    Report build (const Settings& settings, const std::function<bool()>& shouldStop = {});

    /**
        Cleans what dead builds left, then creates this build's own empty staging folder for the
        library; false means "Cannot create databases" (see getPrepareError).
    */
    bool prepareLibraryFolder (const Settings& settings);

    /** What made prepareLibraryFolder fail, in detail. */
    const juce::String& getPrepareError() const noexcept { return prepareError; }

    /** The message for the user when prepareLibraryFolder failed: a full disk, or "Cannot create databases", naming a file that stands where a folder must be. */
    juce::String getPrepareMessage (const Settings& settings) const;

    /** The build proper, after prepareLibraryFolder (the thread's run); afterwards the manager's layout is the final library's. */
    Report run (const Settings& settings, const std::function<bool()>& shouldStop = {});

    /** The folder all builds stage in: outside the root, hidden. */
    static juce::File stagingRootFor (const juce::File& librariesRoot);

    /** The root of all libraries that settings name (getLibrariesFolder() when empty). */
    static juce::File librariesRootOf (const Settings& settings);

private:
    Report runStaged (const Settings& settings, const std::function<bool()>& shouldStop);
    static juce::String warningLines (const Report& report, bool withOneSecond, bool libraryKept);
    Report fail (const Settings& settings, Report report, const juce::String& detail, bool diskFull);
    Report finish (const Settings& settings, Report report);
    void applySettings (const Settings& settings);

    DBManager& manager;
    LibraryStaging staging;
    juce::String prepareError;
    bool prepareDiskFull = false;
    bool prepareNotAFolder = false;
};
} // namespace corpusmaker
