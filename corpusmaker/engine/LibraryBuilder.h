#pragma once

#include "DBManager.h"

#include <functional>
#include <optional>
#include <vector>

namespace corpusmaker
{
/**
    Runs a whole library build on the calling thread, as the builder's "Background thread" does:
    checks the request, builds into a staging folder beside the root of all libraries (so no
    reader sees a half-built library), runs one pass and one database rebuild per rate, removes the
    working folders, moves the finished library into the root (replacing one of the same name only
    then) and writes the report. A failed, refused or stopped build leaves the root as it was and
    no staging folder behind.
*/
class LibraryBuilder
{
public:
    /** The rates a library can be built at, in the order the passes run. */
    static const std::vector<int>& availableRates();

    /** The largest media folder accepted, in bytes (files directly inside it). */
    static constexpr juce::int64 folderSizeLimit = 1000000000;

    struct Settings
    {
        juce::File mediaFolder;
        juce::String libraryName;
        std::vector<int> rates;         // any of availableRates(); passes run in that list's order
        juce::File librariesRoot;       // empty: getLibrariesFolder()
        std::optional<uint64_t> idSeed; // reproducible identifiers for tests and tools
    };

    enum class Outcome
    {
        done,      // library kept (maybe with warnings)
        notUsable, // no usable file, or none analysable: library deleted
        refused,   // the request failed its checks; nothing was touched
        failed,    // a folder or database could not be written: library deleted
        stopped    // the stop check fired: library deleted, no report
    };

    struct Report
    {
        Outcome outcome = Outcome::refused;
        juce::StringArray messages; // in the order the windows open; the last lies on top
        juce::String errorDetail;   // for failed: what could not be written
        int usableCount = 0;
        int tooShortCount = 0;   // averaged over the passes
        int unreadableCount = 0; // averaged over the passes
        bool libraryKept = false;
    };

    /** A builder working through the given manager (which keeps its identifiers across builds). */
    explicit LibraryBuilder (DBManager& manager);

    /** The first message that refuses START (no rate, blank name, folder of 1 GB or more), or nothing. */
    static std::optional<juce::String> checkRequest (const Settings& settings);

    /** True when the files directly inside folder add up to less than folderSizeLimit. */
    static bool isFolderSmallEnough (const juce::File& folder);

    /** Checks the request, replaces the library folder and runs the build; shouldStop is polled throughout. */
    Report build (const Settings& settings, const std::function<bool()>& shouldStop = {});

    /** Creates an empty staging folder for the library; false means "Cannot create databases". */
    bool prepareLibraryFolder (const Settings& settings);

    /** The build proper, after prepareLibraryFolder (the thread's run); afterwards the manager's layout is the final library's. */
    Report run (const Settings& settings, const std::function<bool()>& shouldStop = {});

    /** The folder a library of this name is built in before it replaces root/NAME: outside the root, hidden. */
    static juce::File stagingRootFor (const juce::File& librariesRoot);

    /** The root of all libraries that settings name (getLibrariesFolder() when empty). */
    static juce::File librariesRootOf (const Settings& settings);

private:
    Report fail (const juce::String& detail);
    Report finish (const Settings& settings, Report report);
    void applySettings (const Settings& settings);
    bool moveIntoRoot (const Settings& settings);

    DBManager& manager;
};
} // namespace corpusmaker
