#pragma once

#include "FileAnalyser.h"
#include "FolderAnalysis.h"
#include "LibraryLayout.h"
#include "MediaFolder.h"
#include "SqliteConnection.h"
#include "StopLatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace corpusmaker
{
/**
    The builder's analysis and database writer: prepares a library folder, runs the analysis of a
    folder at every rate into one working database per rate (one file row and one block row per 256
    samples of every file; the block rows wait in memory while they fit, see setRowsInMemoryBudget)
    and rebuilds each into the rate's library database. The files are analysed
    on several threads (see setThreadCount), each file decoded once for all rates; identifiers,
    rows, warnings and progress follow on the build thread in folder order, so the databases do not
    depend on the number of threads. setLibraryName and the listener calls may come from the message
    thread.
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

    /**
        The check that a stop has been requested (for example a thread's threadShouldExit); looked at
        inside each file and the database rebuild, from every thread of the build but by one at a time.
    */
    void setStopCheck (std::function<bool()> check);

    /** How many threads analyse files and rebuild databases: 0 (the default) for every core. */
    void setThreadCount (int threads) noexcept { threadCount = threads; }

    /** The threads a pass will use (the request resolved, see FolderAnalysis::resolveThreadCount). */
    int getThreadCount() const { return FolderAnalysis::resolveThreadCount (threadCount); }

    /**
        How many bytes of block rows a pass may keep in memory until the rebuild writes them straight
        into the library database (default 128 MB), instead of writing each file's block table into
        the working database and reading it back. Past it, the rows kept so far are written there
        and the rest of the pass writes as it goes; 0 writes every row there. The library is the same.
    */
    void setRowsInMemoryBudget (int64_t bytes) noexcept { rowsInMemoryBudget = bytes; }

    /** Bytes of block rows kept in memory for the rebuild (see setRowsInMemoryBudget). */
    int64_t getHeldRowBytes() const noexcept { return heldBytes; }

    /** Frees the block rows kept for the rebuild: their working databases are gone or done with. */
    void releaseHeldRows();

    /** How long a write waits for another connection's lock before the build fails. */
    void setBusyTimeoutMs (int milliseconds) noexcept { busyTimeoutMs = milliseconds; }

    /** The share of the build's progress a pass stands for: pass index of count (each pass may cover several rates). */
    void setPassIndex (int index) noexcept { passIndex = index; }
    void setPassCount (int count) noexcept { passCount = count; }

    /** Writes NAME/NewSamplesPath.txt (the media folder, UTF-8, no line end) when it does not exist yet. */
    bool writeNewSamplesPath (const juce::String& mediaFolder);

    /**
        Counts the regular files (or links to one) directly in folder whose extension is .wav, .aif
        or .ogg in any letter case, names and counts every other entry as skipped, and resets the
        per-run counts.
    */
    void countUsableFiles (const juce::File& folder);

    /** True when the library folder does not exist or was deleted whole; false for an invalid name. */
    bool deleteExistingLibrary();

    /** Creates the library folder (and the root); true when it exists afterwards. */
    bool createLibraryFolder();

    /**
        One pass over the files directly in mediaFolder at every one of rates, into NAME/RATE/Z_RATE_256.db
        for each rate. Files that do not load (names that are not UTF-8, damaged data), or whose rows
        cannot be written, count as unreadable, files under one second as too short, files of exactly
        one second (stored, but without a frame) as one second long, files that do not fit in memory
        as out of memory, once per rate; each file gets one warning line per reason, naming the rates
        when not all of them share it. Per file, the rates are written in the order given. failed: a working database cannot be
        opened or written at all (see getLastError and wasDiskFull). The block rows kept in memory belong
        to their working database until the next pass over it, its removal or the library's deletion.
    */
    PassResult analyseFolder (const juce::String& mediaFolder, const std::vector<int>& rates);

    /** analyseFolder at one rate. */
    PassResult analyseFolder (const juce::String& mediaFolder, double rate);

    /** Writes the library database NAME/Clustering/RATE/Clustered_RATE_256.db of rateText ("44100") from its working database. */
    bool buildClusteredDatabase (const juce::String& rateText);

    /** buildClusteredDatabase for every one of rates, at the same time when there are threads for it; false at the first that failed. */
    bool buildClusteredDatabases (const std::vector<int>& rates);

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
    int getOneSecondCount() const noexcept { return oneSecondCount; }

    /** Entries of the last counted folder that are not sounds a library takes (see countUsableFiles). */
    int getSkippedCount() const noexcept { return skippedCount; }

    /** The names of the files that were unreadable at some rate, each once, in folder order. */
    const juce::StringArray& getUnreadableFiles() const noexcept { return unreadableFiles; }

    /** Why each of getUnreadableFiles() could not be read (the first reason met), same order. */
    const juce::StringArray& getUnreadableReasons() const noexcept { return unreadableReasons; }

    /** Those of getUnreadableFiles() that were not read because their names are not UTF-8. */
    const juce::StringArray& getBadNameFiles() const noexcept { return badNameFiles; }

    /** The names of the files under one second at some rate, each once, in folder order. */
    const juce::StringArray& getTooShortFiles() const noexcept { return tooShortFiles; }

    /** The names of the files of exactly one second at some rate, each once, in folder order. */
    const juce::StringArray& getOneSecondFiles() const noexcept { return oneSecondFiles; }

    /** The names of the files too large for the memory at some rate, each once, in folder order. */
    const juce::StringArray& getOutOfMemoryFiles() const noexcept { return outOfMemoryFiles; }

    /** Block rows the last pass wrote at rate: the frames its library database offers the plug-in. */
    int64_t getFramesWritten (int rate) const;

    /** What made the last failed step fail. */
    juce::String getLastError() const { return lastError; }

    /** True when the last failed step failed for want of disk space. */
    bool wasDiskFull() const noexcept { return diskFull; }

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

    // Block rows kept for the rebuild in place of the block tables of one working database.
    struct HeldFile
    {
        int32_t id = 0;
        FileAnalyser::Rows rows;
    };
    using HeldRows = std::vector<HeldFile>;

    // One rate's working database while a pass writes it.
    struct WorkingDatabase
    {
        int rate = 0;
        juce::File file;
        SqliteConnection connection;
        HeldRows* held = nullptr; // while its block rows are kept in memory
    };

    struct StepResult
    {
        bool ok = true;
        juce::String error;
        bool diskFull = false;
    };

    bool stopRequested();
    SqliteStatus writeBlockTable (SqliteConnection& db, int32_t id, const FileAnalyser::Rows& rows);
    SqliteStatus writeHeldRows (SqliteConnection& db, HeldRows& held);
    FileResult writeOutHeldRows (std::vector<std::unique_ptr<WorkingDatabase>>& databases);
    void sendProgress (float percent);
    void warn (const juce::String& line);
    bool commitFile (const MediaFolder::Entry& entry, FileAnalyser::Result& result, size_t index, size_t fileCount, std::vector<std::unique_ptr<WorkingDatabase>>& databases, PassResult& failure);
    FileResult writeRows (WorkingDatabase& working, const juce::File& file, const juce::String& hash, FileAnalyser::Rows& rows, std::vector<std::unique_ptr<WorkingDatabase>>& databases);
    FileResult failFile (WorkingDatabase& working, const SqliteStatus& status);
    void failDatabase (const juce::File& database, const SqliteStatus& status);
    static StepResult describeFailure (const juce::File& database, const SqliteStatus& status);
    StepResult rebuild (const LibraryLayout& layout, const juce::String& rateText, HeldRows* held, int threads);

    mutable juce::CriticalSection nameLock;
    juce::String libraryName;
    juce::File librariesRoot;
    int passIndex = 0;
    float progressPercent = 0.0f;
    int tooShortCount = 0;
    int unreadableCount = 0;
    int outOfMemoryCount = 0;
    int oneSecondCount = 0;
    int skippedCount = 0;
    juce::StringArray unreadableFiles, unreadableReasons;
    juce::StringArray badNameFiles;
    juce::StringArray tooShortFiles;
    juce::StringArray oneSecondFiles;
    juce::StringArray outOfMemoryFiles;
    std::map<int, int64_t> framesWritten;
    bool diskFull = false;
    double passRate = 0.0;
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    int passCount = 1;
    int usableCount = 0;
    juce::String workingPrefix{"Z"};
    std::vector<int32_t> usedIds;
    std::optional<std::mt19937_64> idEngine;
    StopLatch stopLatch;
    int threadCount = 0;
    int busyTimeoutMs = 2000;
    int64_t rowsInMemoryBudget = int64_t{128} << 20;
    int64_t heldBytes = 0;
    std::map<juce::String, HeldRows> heldRows; // by the full path of the working database they belong to
    juce::String lastError;

    DBManager (const DBManager&) = delete;
    DBManager& operator= (const DBManager&) = delete;
};
} // namespace corpusmaker
