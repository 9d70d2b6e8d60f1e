#pragma once

#include "LibraryLayout.h"
#include "MediaFolder.h"
#include "SqliteConnection.h"
#include "TransientDetector.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace corpusmaker
{
/**
    The builder's analysis and database writer: prepares a library folder, runs one analysis pass per
    rate into a working database (one file row and one block row per 256 samples of every file) and
    rebuilds it into the rate's library database. Passes run on one build thread; setLibraryName and
    the listener calls may come from the message thread.
*/
class DBManager
{
public:
    /** The identifier reserved for the silence entry; never given to a file. */
    static constexpr int32_t kSilenceId = 1111111;

    /** Progress of a build, called on the build thread; the receiver takes any lock it needs itself. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Percent of the whole build (all passes), before each file. */
        virtual void progressChanged (float percent) = 0;

        /** A per-file warning line ("Warning! File: ... not recognised!"), also written to the standard output. */
        virtual void fileWarning (const juce::String& line) { juce::ignoreUnused (line); }
    };

    /** How a pass or a build step ended. */
    enum class PassResult
    {
        completed,
        stopped,
        failed
    };

    /** Libraries go under getLibrariesFolder(). */
    DBManager();

    /** Libraries go under the given root. */
    explicit DBManager (juce::File librariesRoot);

    ~DBManager();

    /** Changes the root of all libraries. */
    void setLibrariesRoot (const juce::File& root);

    /** The root of all libraries. */
    juce::File getLibrariesRoot() const;

    /** Stores the library name; safe to call from another thread than the build's. */
    void setLibraryName (const juce::String& name);

    /** The library name. */
    juce::String getLibraryName() const;

    /** The files of the current library. */
    LibraryLayout getLayout() const;

    /** Makes identifiers reproducible: one engine seeded once; without it every draw uses a fresh random seed. */
    void setIdSeed (std::optional<uint64_t> seed);

    /** The check that a stop has been requested (for example a thread's threadShouldExit); looked at inside each file and the database rebuild. */
    void setStopCheck (std::function<bool()> check);

    /** How long a write waits for another connection's lock before the build fails. */
    void setBusyTimeoutMs (int milliseconds) noexcept { busyTimeoutMs = milliseconds; }

    void setPassIndex (int index) noexcept { passIndex = index; }
    void setPassCount (int count) noexcept { passCount = count; }

    /** Writes NAME/NewSamplesPath.txt (the media folder, UTF-8, no line end) when it does not exist yet. */
    bool writeNewSamplesPath (const juce::String& mediaFolder);

    /**
        Counts the files directly in folder whose extension contains wav, aif or ogg, names every
        other entry it skips in a warning line, and resets the per-run counts.
    */
    void countUsableFiles (const juce::File& folder);

    /** True when the library folder does not exist or was deleted whole; false for an invalid name. */
    bool deleteExistingLibrary();

    /** Creates the library folder (and the root); true when it exists afterwards. */
    bool createLibraryFolder();

    /**
        One pass over the files directly in mediaFolder at rate into NAME/RATE/Z_RATE_256.db. Files that do
        not load (special files, names that are not UTF-8, damaged data), or whose rows cannot be written,
        count as unreadable, files under one second as too short, files that do not fit in memory as
        out of memory; each gets a warning line with its reason. failed: the working database cannot be
        opened or written at all (see getLastError and wasDiskFull).
    */
    PassResult analyseFolder (const juce::String& mediaFolder, double rate);

    /** Copies the working database of rateText ("44100") to NAME/Clustering/RATE/Clustered_RATE_256.db and rebuilds it. */
    bool buildClusteredDatabase (const juce::String& rateText);

    /** Deletes every folder directly inside the library folder of name other than "Clustering". */
    bool removeWorkingFolders (const juce::String& name);

    /** Deletes a library folder with its contents; refuses anything that is not a direct child of the root. */
    bool deletePath (const juce::File& path);

    /** A fresh seven-digit identifier, never 1111111 and never one given before by this object. */
    int32_t newFileId();

    int getUsableCount() const noexcept { return usableCount; }
    int getTooShortCount() const noexcept { return tooShortCount; }
    int getUnreadableCount() const noexcept { return unreadableCount; }
    int getOutOfMemoryCount() const noexcept { return outOfMemoryCount; }

    /** Block rows written by the last pass: the frames its library database offers the plug-in. */
    int64_t getFramesWritten() const noexcept { return framesWritten; }

    /** What made the last failed step fail. */
    juce::String getLastError() const { return lastError; }

    /** True when the last failed step failed for want of disk space. */
    bool wasDiskFull() const noexcept { return diskFull; }

    /** The transient detector, holding the results of the last analysed file. */
    const TransientDetector& getTransientDetector() const noexcept { return transients; }

    /** Adds a listener (called last-added first). */
    void addListener (Listener* listener);

    /** Removes a listener. */
    void removeListener (Listener* listener);

private:
    enum class FileResult
    {
        written,
        rowsFailed,
        stopped,
        databaseFailed
    };

    static bool isUsableEntry (const MediaFolder::Entry& entry);
    bool stopRequested() const;
    void sendProgress (float percent);
    void warn (const juce::String& line);
    FileResult analyseFile (const juce::File& file, const std::vector<float>& samples, int rate);
    FileResult writeRows (const juce::File& file, const juce::String& hash, const std::vector<float>& samples, int rate);
    FileResult failFile (const SqliteStatus& status);
    void failDatabase (const juce::File& database, const SqliteStatus& status);

    mutable juce::CriticalSection nameLock;
    juce::String libraryName;
    juce::File librariesRoot;
    int passIndex = 0;
    float progressPercent = 0.0f;
    int tooShortCount = 0;
    int unreadableCount = 0;
    int outOfMemoryCount = 0;
    int64_t framesWritten = 0;
    bool diskFull = false;
    double passRate = 0.0;
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    int passCount = 1;
    int usableCount = 0;
    juce::String workingPrefix{"Z"};
    std::vector<int32_t> usedIds;
    std::optional<std::mt19937_64> idEngine;
    std::function<bool()> stopCheck;
    int busyTimeoutMs = 2000;
    juce::String lastError;

    TransientDetector transients;
    FrameAnalyser blockAnalyser{256, 512, 44100};
    SqliteConnection connection;
    SqliteConnection working;
    juce::File workingDatabase; // of the current pass

    DBManager (const DBManager&) = delete;
    DBManager& operator= (const DBManager&) = delete;
};
} // namespace corpusmaker
