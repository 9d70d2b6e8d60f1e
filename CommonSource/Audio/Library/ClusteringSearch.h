#pragma once

#include "FoundDatabase.h"
#include "FrameTables.h"
#include "LibraryFileList.h"
#include "SoundPoint.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonaplex::audio
{
class ReadOnlyDatabase;

/**
    One voice's view of a sound library's clustered database: what a load read into memory (the
    points in ascending y, the transients, the sound ids in file-list order, the average centroid
    and the value ranges), and the searches over it. The database as found (FoundDatabase), its
    file list and file check (LibraryFileList) and its frame table (FrameTableReader) are read by
    their own classes; this keeps what they read for the voice.
    open, checkAudioFiles, readFileList and loadDatabase run on the voice's loader thread; each
    opens and closes its own read-only connection. The searches and accessors are audio-thread
    safe (no locks, no allocation) while no load runs.
*/
class ClusteringSearch
{
public:
    /** Told about each load that gets as far as reading the table's columns. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** True when AllTablesSC has the transient columns q, r and s (called on the loading thread). */
        virtual void transientColumnsFound (bool found) = 0;
    };

    /** Which vector a search runs over. */
    enum class Set
    {
        points,
        transients
    };

    ClusteringSearch();
    ~ClusteringSearch();

    /** Checks that the database opens read-only and holds the file and frame tables; sets libraryName and samplesFolder. False with getLastError() otherwise. */
    bool open (const juce::String& databasePath);

    /**
        Fills idToPath (sound id -> file to load), getMissingFiles() and getUnusableFiles() from the database's file table; true when every
        found file's hash matches and every sound has a file, at its stored place or in the samples folder.
    */
    bool checkAudioFiles (const juce::String& databasePath, std::map<int, juce::String>& idToPath);

    /**
        A look ahead of checkAudioFiles without its hashing: sets the sound ids in file-list order and
        fills storedFiles with the file each sound is read from where there is one (SoundPlace), as
        checkAudioFiles finds them when every file is whole. False when the file list cannot be read.
    */
    bool readFileList (const juce::String& databasePath, std::map<int, juce::String>& storedFiles);

    /** Replaces the region string ("s-e" per sound in file-list order) used by the next load; any thread. */
    void setRegionString (const juce::String& regions);

    /** Reads points, transients, the average centroid and the ranges; false for a failure or when no point passed the regions. */
    bool loadDatabase (const juce::String& databasePath);

    /**
        A check that checkAudioFiles asks between files and while hashing, and loadDatabase while it
        waits for another reader and between rows; true ends the operation early (it then returns
        false). Set it while no load runs.
    */
    void setStopCheck (std::function<bool()> check) { stopCheck = std::move (check); }

    /** Runs in checkAudioFiles once the file list is read, just before the files are hashed (a
        reader waits there for a look ahead to promise the files it decodes). Set it while no
        load runs. */
    void setBeforeHashing (std::function<void()> wait) { beforeHashing = std::move (wait); }

    /**
        Takes everything other read (its tables, sound ids, names, ranges and last result) in place
        of what this one holds; other is left empty. Listeners and the stop check stay each one's
        own. The loader thread, while nothing reads either.
    */
    void takeLoadFrom (ClusteringSearch& other);

    /** Nothing stays open between operations; kept for callers that close explicitly. */
    void close() noexcept {}

    /** Adds a listener unless it is already there. */
    void addListener (Listener* listener);

    /** Removes a listener. */
    void removeListener (Listener* listener);

    /** Whether the database open() looked at is no longer the file at its path (a library rebuilt
        in its place, the file written or gone), or was not there when a later operation opened it
        (though it may be back); also when open() found no file at all (one found there a moment
        before is being replaced). */
    bool hasDatabaseChanged() const;

    /** Whether the sound ids (checkAudioFiles or readFileList) and the frame table held were both
        read from the database file open() found: one build's ids and frames. */
    bool isOfOneDatabaseFile() const noexcept;

    /** The frame tables alive in the process, each read once however many voices share it (for
        tests and the memory tool). */
    static int getNumLiveTables() noexcept { return FrameTables::getNumLive(); }

    /** The database file as open() found it (FileIdentity::identityOf); empty when it found none. */
    const std::string& getDatabaseIdentity() const noexcept { return found.getIdentity(); }
    /** Forgets the database file open() found: hasDatabaseChanged is false until the next open. */
    void forgetOpenedDatabase() noexcept
    {
        found.forget();
        fileListIdentity.clear();
        tableIdentity.clear();
    }

    /** What made the last operation fail. */
    juce::String getLastError() const { return lastError; }

    /** Whether the last checkAudioFiles or loadDatabase failed on the database itself (it would
        not open, or a query broke off: a damaged file), rather than on the audio files or regions. */
    bool didDatabaseFail() const noexcept { return databaseFailed; }

    const std::vector<SoundPoint>& getPoints() const noexcept { return tables->points; }
    const std::vector<SoundPoint>& getTransients() const noexcept { return tables->transients; }
    const std::vector<float>& getTransientYs() const noexcept { return tables->transientYs; }
    const std::vector<int32_t>& getSoundIds() const noexcept { return fileList.getSoundIds(); }
    const juce::StringArray& getMissingFiles() const noexcept { return fileList.getMissingFiles(); }
    /** The names of the files of the sounds the last checkAudioFiles could not use (found nowhere,
        or not matching their stored hash), in file-list order. */
    const juce::StringArray& getUnusableFiles() const noexcept { return fileList.getUnusableFiles(); }
    /** Of those, the files changed in place since the library was built (LibraryFileList::getChangedFiles). */
    const juce::StringArray& getChangedFiles() const noexcept { return fileList.getChangedFiles(); }
    const juce::String& getLibraryName() const noexcept { return libraryName; }
    const juce::String& getSamplesFolder() const noexcept { return samplesFolder; }
    const juce::String& getDatabasePath() const noexcept { return found.getPath(); }
    /** Whether the last loadDatabase read the frame table through (also when no point passed the regions). */
    bool getIsLoaded() const noexcept { return isLoaded; }
    float getAverageCentroid() const noexcept { return averageCentroid; }

    float getMinY() const noexcept { return minY; }
    float getMaxY() const noexcept { return maxY; }
    float getMinTransientY() const noexcept { return minTransientY; }
    float getMaxTransientY() const noexcept { return maxTransientY; }
    float getMinX() const noexcept { return minX; }
    float getMaxX() const noexcept { return maxX; }
    float getMinZ() const noexcept { return minZ; }
    float getMaxZ() const noexcept { return maxZ; }

    /** The y, x and z of each frame of a set, in the set's order (for searches that touch only these). */
    const std::vector<float>& getYs (Set set) const noexcept { return set == Set::points ? tables->pointYs : tables->transientYs; }
    const std::vector<float>& getXs (Set set) const noexcept { return set == Set::points ? tables->pointXs : tables->transientXs; }
    const std::vector<float>& getZs (Set set) const noexcept { return set == Set::points ? tables->pointZs : tables->transientZs; }
    const std::vector<SoundPoint>& getFrames (Set set) const noexcept { return set == Set::points ? tables->points : tables->transients; }

    /** Point id at index (0 when out of range). */
    int32_t getPointId (int index) const noexcept;
    /** Point name at index (the silence id when out of range). */
    int32_t getPointName (int index) const noexcept;
    /** Transient x at index (0 when out of range or without transients). */
    float getTransientX (int index) const noexcept;
    /** Point s at index (0 when out of range). */
    int32_t getPointS (int index) const noexcept;

    /** Index of a sound id in getSoundIds() (file-list order), -1 when absent; a binary search, audio-thread safe. */
    int getSoundIndex (int32_t soundId) const noexcept { return fileList.getSoundIndex (soundId); }

    /** Index of the point whose y is nearest (0 for no points); audio-thread safe. */
    int findNearestYIndex (float y) const noexcept;

    /** The nearest-y bisection over n ascending values; 0 when n is 0. Audio-thread safe. */
    static int findNearestIndexInRange (const float* ys, int n, float y) noexcept;

    /** The nearest-y bisection over a vector; 0 when it is empty. */
    static int findNearestIndexInRange (const std::vector<float>& ys, float y) noexcept;

    /** First and last index of the candidate window of findNearest around y; {0, -1} without points. */
    std::pair<int, int> candidatesNear (float y, float width) const noexcept;

    /** The point nearest in x and z among the candidates around y; the silence point when there are none. Audio-thread safe. */
    SoundPoint findNearest (float x, float y, float z, float width) const noexcept;

    /** Index of the point findNearest chooses; -1 without points. Audio-thread safe. */
    int findNearestIndex (float x, float y, float z, float width) const noexcept;

private:
    bool fail (const juce::String& message);
    /** Opens path for one operation; false (a failure) unless the connection reads the file of that identity (any, when empty). */
    bool openAsFound (ReadOnlyDatabase& database, const juce::String& path, const std::string& identity);
    void recomputeRanges() noexcept;

    float minY = 0.0f, maxY = 196000.0f;
    float minTransientY = 0.0f, maxTransientY = 196000.0f;
    float minX = 0.0f, maxX = 1.0f;
    float minZ = 0.0f, maxZ = 1.0f;
    float averageCentroid = 0.0f;

    juce::String libraryName, samplesFolder;
    std::shared_ptr<const FrameTables> tables = FrameTables::none(); // never null
    juce::Array<Listener*> listeners;
    LibraryFileList fileList;
    const juce::String newSamplesFileName{"NewSamplesPath.txt"};
    FoundDatabase found;          // the database file as open() found it
    std::string fileListIdentity; // the file the sound ids were read from (empty: not known)
    std::string tableIdentity;    // the file the frame table was read from (empty: not known)
    bool isLoaded = false;

    juce::SpinLock regionLock;
    juce::String regionString;
    juce::String lastError;
    bool databaseFailed = false;

    juce::CriticalSection fileCheckLock;
    std::function<bool()> stopCheck;
    std::function<void()> beforeHashing;

    ClusteringSearch (const ClusteringSearch&) = delete;
    ClusteringSearch& operator= (const ClusteringSearch&) = delete;
};
} // namespace sonaplex::audio
