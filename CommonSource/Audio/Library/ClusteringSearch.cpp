#include "ClusteringSearch.h"

#include "DatabaseQuery.h"
#include "FileHashCheck.h"
#include "LibraryFileChecks.h"
#include "RegionEntry.h"

#include <sqlite3.h>

#include <Source/Constants/LibraryFolders.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

namespace sonaplex::audio
{
namespace
{
    constexpr int blockSize = 256;
    constexpr int rowsBetweenStopChecks = 4096;
    constexpr int maxSamplesPathBytes = 1 << 16;
    constexpr float transientFloor = 0.19952624f; // -14 dB

    // The last frame of each sound decides its length, so only sounds with frames are listed
    // (FramedNames keeps the others out).
    constexpr const char* fileQuery =
        "SELECT c.hashcodeInt, c.hashcode, c.filename, c.fileURL FROM hashcodeTOfilename c"
        " WHERE c.hashcodeInt != ?1 ORDER BY LOWER(c.filename), c.rowid";

    constexpr const char* libraryTablesQuery =
        "SELECT count(DISTINCT lower(name)) FROM sqlite_master"
        " WHERE type = 'table' AND lower(name) IN ('hashcodetofilename', 'alltablessc')";

    constexpr const char* endsQuery = "SELECT name, MAX(ID) FROM AllTablesSC WHERE name != ?1 GROUP BY name";

    // A frame table read once, lent to every later load of the same database with the same
    // regions while some reader still holds it. Only lent, never kept: a table that no voice holds
    // any more (one read at another rate, or of a library chosen away from) is freed with the
    // last of them.
    struct RememberedLoad
    {
        std::weak_ptr<const void> tables; // the reader's own FrameTables
        bool hasTransientColumns = false, result = false;
        float averageCentroid = 0.0f;
        juce::String lastError;
    };

    struct RememberedLoads
    {
        std::mutex lock;
        std::vector<std::pair<std::string, std::shared_ptr<const RememberedLoad>>> recent; // newest last
    };

    RememberedLoads& rememberedLoads()
    {
        static RememberedLoads instance;
        return instance;
    }

    constexpr size_t maxRememberedLoads = 8;

    // The database file read (its identity), the regions and the sound order they pair with; empty
    // when the file could not be looked at.
    std::string loadKeyOf (const juce::String& path, const std::string& identity, const juce::String& regions, const std::vector<int32_t>& soundIds)
    {
        if (identity.empty())
            return {};
        std::string key = path.toStdString() + '\n' + identity + '\n' + regions.toStdString() + '\n';
        for (const auto id : soundIds)
            key += std::to_string (id) + ',';
        return key;
    }

    bool fitsInt32 (int64_t value) noexcept
    {
        return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    }

    bool readInt32 (const DatabaseQuery& query, int column, int32_t& out) noexcept
    {
        if (query.isNull (column))
            return false;
        const auto value = query.getInt64 (column);
        if (!fitsInt32 (value))
            return false;
        out = static_cast<int32_t> (value);
        return true;
    }

    /** The names of the sounds that have frames, equal as SQL's = sees a list's id and a frame's
        name. Gathered in one pass over the frame table: a DISTINCT subquery sorts the whole table
        into a temporary tree first, which made the file list the slowest step of a load. */
    class FramedNames
    {
    public:
        /** Reads them; false when the read failed (its error in error) or was interrupted. */
        bool read (ReadOnlyDatabase& database, juce::String& error)
        {
            DatabaseQuery query (database, "SELECT name FROM AllTablesSC;");
            if (!query.isPrepared())
            {
                error = query.getError();
                return false;
            }
            while (query.next())
            {
                const auto type = query.getType (0);
                if (type == SQLITE_INTEGER)
                    integers.insert (query.getInt64 (0));
                else if (type == SQLITE_FLOAT)
                    reals.insert (query.getDouble (0));
                else if (type == SQLITE_TEXT)
                    texts.insert (query.getText (0));
            }
            if (query.hasFailed())
                error = query.getError();
            return !query.hasFailed() && !database.wasInterrupted();
        }

        /** Whether the row's column names a sound with frames. */
        bool contains (const DatabaseQuery& query, int column) const
        {
            const auto type = query.getType (column);
            if (type == SQLITE_INTEGER)
            {
                const auto value = query.getInt64 (column);
                return integers.count (value) > 0 || reals.count (static_cast<double> (value)) > 0;
            }
            if (type == SQLITE_FLOAT)
            {
                const auto value = query.getDouble (column);
                const auto isWhole = std::trunc (value) == value && std::abs (value) < 9.0e18;
                return reals.count (value) > 0 || (isWhole && integers.count (static_cast<int64_t> (value)) > 0);
            }
            return type == SQLITE_TEXT && texts.count (query.getText (column)) > 0;
        }

    private:
        std::unordered_set<int64_t> integers;
        std::set<double> reals;
        std::set<juce::String> texts;
    };

    bool readFloat (const DatabaseQuery& query, int column, float& out) noexcept
    {
        if (query.isNull (column))
            return false;
        const auto value = query.getDouble (column);
        if (!std::isfinite (value))
            return false;
        out = static_cast<float> (value);
        return true;
    }

    // A name from the database may only ever point at a file directly inside folder.
    std::optional<juce::File> fileInFolder (const juce::String& folder, const juce::String& name)
    {
        if (folder.isEmpty() || !juce::File::isAbsolutePath (folder))
            return std::nullopt;
        if (name.isEmpty() || name == "." || name == ".." || name.containsChar ('/') || name.startsWithChar ('~'))
            return std::nullopt;
        const juce::File directory (folder);
        const auto child = directory.getChildFile (name);
        if (child.getParentDirectory() != directory)
            return std::nullopt;
        return child;
    }

    // One sound's playable part, in frame starts (IDs), from its region entry.
    struct AllowedRange
    {
        int32_t name = 0;
        bool whole = true;
        int64_t first = 0;
        int64_t last = 0;
    };

    class RegionFilter
    {
    public:
        RegionFilter (const std::vector<RegionEntry>& entries, const std::vector<int32_t>& soundIds, const std::vector<std::pair<int32_t, int64_t>>& ends)
            : isActive (!entries.empty())
        {
            const auto count = std::min ({entries.size(), soundIds.size(), ends.size()});
            for (size_t j = 0; j < count; ++j)
            {
                const auto& entry = entries[j];
                if (!entry.included)
                    continue;
                AllowedRange range;
                range.name = soundIds[j];
                range.whole = entry.start == 0.0f && entry.end == 1.0f;
                if (!range.whole)
                {
                    // Paired by id: the end of this sound, not of the j-th row of another query.
                    const auto found = std::lower_bound (ends.begin(), ends.end(), std::make_pair (range.name, std::numeric_limits<int64_t>::min()));
                    if (found == ends.end() || found->first != range.name)
                        continue;
                    const auto end = static_cast<float> (found->second);
                    range.first = static_cast<int64_t> (end * entry.start);
                    range.last = static_cast<int64_t> (end * entry.end);
                }
                ranges.push_back (range);
            }
            std::stable_sort (ranges.begin(), ranges.end(), [] (const auto& a, const auto& b)
                              { return a.name < b.name; });
        }

        bool passes (int32_t name, int32_t id) const noexcept
        {
            if (!isActive)
                return true;
            if (ranges.empty())
                return name == kSilenceId;
            auto it = std::lower_bound (ranges.begin(), ranges.end(), name, [] (const AllowedRange& r, int32_t n)
                                        { return r.name < n; });
            for (; it != ranges.end() && it->name == name; ++it)
                if (it->whole || (id >= it->first && id <= it->last))
                    return true;
            return false;
        }

    private:
        bool isActive;
        std::vector<AllowedRange> ranges;
    };
} // namespace

ClusteringSearch::ClusteringSearch() = default;
ClusteringSearch::~ClusteringSearch() = default;

std::shared_ptr<std::mutex> ClusteringSearch::tableLockFor (const juce::String& path)
{
    static std::mutex guard;
    static std::map<juce::String, std::weak_ptr<std::mutex>> locks;
    const std::lock_guard<std::mutex> held (guard);
    for (auto it = locks.begin(); it != locks.end();)
        it = it->second.expired() ? locks.erase (it) : std::next (it);
    auto& weak = locks[path];
    auto lock = weak.lock();
    if (lock == nullptr)
    {
        lock = std::make_shared<std::mutex>();
        weak = lock;
    }
    return lock;
}

bool ClusteringSearch::fail (const juce::String& message)
{
    lastError = message;
    return false;
}

bool ClusteringSearch::openAsFound (ReadOnlyDatabase& database, const juce::String& path, const std::string& identity)
{
    // Each operation opens the database afresh. A library replaced between two of them, even one
    // put back by the time the load ends, would give one load the file list of one build and the
    // frames of another: the frames then name sounds the voice does not hold. The file is the
    // same on both sides of the open, so the connection reads it (replacing a library takes far
    // longer than this).
    // The folders too: a library swapped away and back between the two looks leaves the same file
    // at the path, yet the connection may have opened the other build meanwhile; the folder
    // renamed away and back has another change time.
    const auto folders = identity == databaseIdentity ? foldersIdentity : std::string();
    const auto isAsFound = [this, &path, &identity, &folders]
    {
        return identity.empty()
               || (LibraryFileChecks::identityOf (path) == identity && (folders.empty() || LibraryFileChecks::foldersIdentityOf (path, libraryFolderOf (path)) == folders));
    };
    if (!isAsFound())
        return replacedWhileRead (path);
    if (!database.open (path))
        return isAsFound() ? fail (database.getLastError()) : replacedWhileRead (path);
    if (isAsFound())
        return true;
    database.close();
    return replacedWhileRead (path);
}

bool ClusteringSearch::replacedWhileRead (const juce::String& path)
{
    wasReplacedWhileRead = true;
    return fail ("\"" + path + "\" was replaced while it was read");
}

juce::File ClusteringSearch::libraryFolderOf (const juce::String& path) const
{
    const auto index = path.indexOfIgnoreCase ("/Clustering");
    if (index > 0)
        return juce::File (path.substring (0, index));
    return juce::File (path).getParentDirectory();
}

bool ClusteringSearch::open (const juce::String& path)
{
    databasePath = path;
    lastError.clear();
    // Taken before the file is opened: a library rebuilt in its place from here on shows as a
    // different file when the load ends (hasDatabaseChanged).
    foldersIdentity = LibraryFileChecks::foldersIdentityOf (path, libraryFolderOf (path));
    databaseIdentity = LibraryFileChecks::identityOf (path);
    wasReplacedWhileRead = false;
    fileListIdentity.clear();
    tableIdentity.clear();
    // No file there: one a search found a moment ago is being replaced (a folder renamed away and
    // another renamed in leaves the path empty between the renames). Opened anyway, the connection
    // would read whichever build comes in next, and with no identity to check them against, the
    // later operations would each read whichever build is there then.
    if (databaseIdentity.empty())
    {
        wasReplacedWhileRead = true;
        return fail ("no database file at \"" + path + "\"");
    }
    ReadOnlyDatabase database;
    if (!openAsFound (database, path, databaseIdentity))
        return false;
    database.interruptWhen (stopCheck);
    // SQLite takes an empty file for an empty database; without both tables it is no library,
    // and the file check would otherwise mistake it for missing audio files.
    {
        DatabaseQuery tables (database, libraryTablesQuery);
        if (!tables.next() || tables.getInt64 (0) != 2)
            return database.wasInterrupted() ? fail ("the check of \"" + path + "\" was stopped") : fail ("no library tables in \"" + path + "\"" + (tables.hasFailed() ? ": " + tables.getError() : juce::String()));
    }
    database.close();

    const auto libraryFolder = libraryFolderOf (path);
    const auto root = getLibrariesFolder();
    libraryName = libraryFolder.isAChildOf (root) ? libraryFolder.getRelativePathFrom (root) : libraryFolder.getFileName();

    // The builder writes this file; a reader only looks at it, never creates it, and reads no
    // more than a path's worth of a regular file.
    samplesFolder.clear();
    const auto samplesFile = libraryFolder.getChildFile (newSamplesFileName);
    if (LibraryFileChecks::isRegularFile (samplesFile))
    {
        juce::FileInputStream stream (samplesFile);
        if (stream.openedOk())
        {
            juce::MemoryBlock head;
            stream.readIntoMemoryBlock (head, maxSamplesPathBytes);
            samplesFolder = juce::StringArray::fromLines (head.toString())[0];
        }
    }
    return true;
}

bool ClusteringSearch::checkAudioFiles (const juce::String& path, std::map<int, juce::String>& idToPath)
{
    const juce::ScopedLock lock (fileCheckLock);
    soundIds.clear();
    soundIndexById.clear();
    databaseFailed = true; // until the file list has been read through
    fileListIdentity.clear();

    ReadOnlyDatabase database;
    if (!openAsFound (database, path, databaseIdentity))
        return false;
    fileListIdentity = databaseIdentity;
    // The list reads the whole frame table for the names that have frames: it is asked to stop
    // while it works, not only between rows.
    database.interruptWhen (stopCheck);

    missingFiles.clear();
    unusableFiles.clear();
    bool hashesOk = true;
    bool allFound = true;

    FramedNames framed;
    if (juce::String error; !framed.read (database, error))
    {
        if (database.wasInterrupted())
        {
            databaseFailed = false;
            return fail ("the file check of \"" + path + "\" was stopped");
        }
        return fail ("cannot read the file list of \"" + path + "\": " + error);
    }
    DatabaseQuery files (database, fileQuery);
    if (!files.isPrepared())
        return fail ("cannot read the file list of \"" + path + "\": " + files.getError());
    files.bindInt64 (1, kSilenceId);

    // The list is read once; the files to be hashed are then read side by side, and the check
    // below finds their digests.
    struct Row
    {
        bool hasId = false;
        int32_t id = 0;
        FileHashCheck::StoredHash stored;
        juce::String fileName, storedLocation;
    };
    std::vector<Row> rows;
    // A sound is told by its file's name as the library lists it (else its stored place's last name).
    const auto nameOf = [] (const Row& row)
    { return row.fileName.isNotEmpty() ? row.fileName : row.storedLocation.fromLastOccurrenceOf ("/", false, false); };
    {
        juce::StringArray toHash;
        while (files.next())
        {
            if (stopCheck && stopCheck())
            {
                databaseFailed = false;
                return fail ("the file check of \"" + path + "\" was stopped");
            }
            if (!framed.contains (files, 0))
                continue;
            Row row;
            row.hasId = readInt32 (files, 0, row.id);
            if (row.hasId)
                row.stored = FileHashCheck::StoredHash::fromColumn (files, 1);
            row.fileName = files.getText (2);
            row.storedLocation = files.getText (3);
            if (juce::File::isAbsolutePath (row.storedLocation) && LibraryFileChecks::isRegularFile (juce::File (row.storedLocation)))
                toHash.add (juce::File (row.storedLocation).getFullPathName());
            else if (const auto moved = fileInFolder (samplesFolder, row.fileName); moved.has_value())
                toHash.add (moved->getFullPathName());
            rows.push_back (std::move (row));
        }
        if (database.wasInterrupted())
        {
            databaseFailed = false;
            return fail ("the file check of \"" + path + "\" was stopped");
        }
        if (files.hasFailed())
            return fail ("cannot read the file list of \"" + path + "\": " + files.getError());
        if (beforeHashing)
            beforeHashing();
        FileHashCheck::rememberAll (toHash, stopCheck);
    }

    FileHashCheck hashCheck (database);
    hashCheck.setStopCheck (stopCheck);
    for (const auto& row : rows)
    {
        if (stopCheck && stopCheck())
        {
            databaseFailed = false;
            return fail ("the file check of \"" + path + "\" was stopped");
        }
        if (!row.hasId)
            continue;
        const auto id = row.id;
        soundIds.push_back (id);

        const auto& stored = row.stored;
        const auto& fileName = row.fileName;
        const auto& storedLocation = row.storedLocation;

        // Only regular files are audio: a FIFO or a device in their place counts as missing.
        const auto storedFile = juce::File::isAbsolutePath (storedLocation) ? std::optional<juce::File> (juce::File (storedLocation)) : std::nullopt;
        if (storedFile.has_value() && LibraryFileChecks::isRegularFile (*storedFile))
        {
            idToPath[id] = storedFile->getFullPathName();
            if (!hashCheck.matches (stored, *storedFile))
            {
                hashesOk = false;
                unusableFiles.add (nameOf (row));
            }
            continue;
        }

        missingFiles.add (storedLocation);
        const auto moved = fileInFolder (samplesFolder, fileName);
        if (moved.has_value() && LibraryFileChecks::isRegularFile (*moved) && hashCheck.matches (stored, *moved))
            idToPath[id] = moved->getFullPathName();
        else
        {
            allFound = false;
            unusableFiles.add (nameOf (row));
        }
    }
    if (files.hasFailed())
        return fail ("cannot read the file list of \"" + path + "\": " + files.getError());
    databaseFailed = false;

    for (size_t i = 0; i < soundIds.size(); ++i)
        soundIndexById.emplace_back (soundIds[i], static_cast<int> (i));
    std::stable_sort (soundIndexById.begin(), soundIndexById.end(), [] (const auto& a, const auto& b)
                      { return a.first < b.first; });

    if (!hashesOk)
        lastError = "an audio file of \"" + path + "\" does not match its stored hash";
    else if (!allFound)
        lastError = "audio files of \"" + path + "\" are missing";
    return hashesOk && allFound;
}

bool ClusteringSearch::readFileList (const juce::String& path, std::map<int, juce::String>& storedFiles)
{
    const juce::ScopedLock lock (fileCheckLock);
    soundIds.clear();
    soundIndexById.clear();
    fileListIdentity.clear();
    ReadOnlyDatabase database;
    if (!openAsFound (database, path, databaseIdentity))
        return false;
    fileListIdentity = databaseIdentity;
    database.interruptWhen (stopCheck);
    FramedNames framed;
    if (juce::String error; !framed.read (database, error))
        return fail (database.wasInterrupted() ? "the file list of \"" + path + "\" was stopped" : "cannot read the file list of \"" + path + "\": " + error);
    DatabaseQuery files (database, fileQuery);
    if (!files.isPrepared())
        return fail ("cannot read the file list of \"" + path + "\": " + files.getError());
    files.bindInt64 (1, kSilenceId);
    while (files.next())
    {
        if (stopCheck && stopCheck())
            return fail ("the file list of \"" + path + "\" was stopped");
        int32_t id = 0;
        if (!framed.contains (files, 0) || !readInt32 (files, 0, id))
            continue;
        soundIds.push_back (id);
        const auto storedLocation = files.getText (3);
        if (juce::File::isAbsolutePath (storedLocation) && LibraryFileChecks::isRegularFile (juce::File (storedLocation)))
            storedFiles[id] = juce::File (storedLocation).getFullPathName();
    }
    if (database.wasInterrupted())
        return fail ("the file list of \"" + path + "\" was stopped");
    if (files.hasFailed())
        return fail ("cannot read the file list of \"" + path + "\": " + files.getError());
    for (size_t i = 0; i < soundIds.size(); ++i)
        soundIndexById.emplace_back (soundIds[i], static_cast<int> (i));
    std::stable_sort (soundIndexById.begin(), soundIndexById.end(), [] (const auto& a, const auto& b)
                      { return a.first < b.first; });
    return true;
}

void ClusteringSearch::takeLoadFrom (ClusteringSearch& other)
{
    minY = other.minY;
    maxY = other.maxY;
    minTransientY = other.minTransientY;
    maxTransientY = other.maxTransientY;
    minX = other.minX;
    maxX = other.maxX;
    minZ = other.minZ;
    maxZ = other.maxZ;
    averageCentroid = other.averageCentroid;
    missingFiles = std::move (other.missingFiles);
    unusableFiles = std::move (other.unusableFiles);
    libraryName = std::move (other.libraryName);
    samplesFolder = std::move (other.samplesFolder);
    tables = std::exchange (other.tables, makeTables ({}, {}));
    soundIds = std::move (other.soundIds);
    soundIndexById = std::move (other.soundIndexById);
    databasePath = std::move (other.databasePath);
    databaseIdentity = std::exchange (other.databaseIdentity, {});
    foldersIdentity = std::exchange (other.foldersIdentity, {});
    wasReplacedWhileRead = std::exchange (other.wasReplacedWhileRead, false);
    fileListIdentity = std::exchange (other.fileListIdentity, {});
    tableIdentity = std::exchange (other.tableIdentity, {});
    isLoaded = std::exchange (other.isLoaded, false);
    setRegionString (other.regionString);
    lastError = std::move (other.lastError);
    databaseFailed = std::exchange (other.databaseFailed, false);
    other.soundIds.clear();
    other.soundIndexById.clear();
}

bool ClusteringSearch::isOfOneDatabaseFile() const noexcept
{
    return !databaseIdentity.empty() && fileListIdentity == databaseIdentity && tableIdentity == databaseIdentity;
}

bool ClusteringSearch::hasDatabaseChanged() const
{
    return wasReplacedWhileRead
           || (!databaseIdentity.empty()
               && (LibraryFileChecks::identityOf (databasePath) != databaseIdentity
                   || LibraryFileChecks::foldersIdentityOf (databasePath, libraryFolderOf (databasePath)) != foldersIdentity));
}

void ClusteringSearch::setRegionString (const juce::String& regions)
{
    juce::String replacement (regions);
    const juce::SpinLock::ScopedLockType lock (regionLock);
    regionString.swapWith (replacement);
}

void ClusteringSearch::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void ClusteringSearch::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

bool ClusteringSearch::loadDatabase (const juce::String& path)
{
    // One reader at a time for a database: the voices after the first take the table it read.
    // Other databases (the library's other rates, other libraries) are read side by side. A
    // loader asked to stop does not wait its turn. Polled with try_lock: a timed lock is built on
    // pthread_mutex_clocklock, which the thread sanitizer does not see, so it would report every
    // unlock as one of an unlocked mutex.
    const auto tableLock = tableLockFor (path);
    std::unique_lock<std::mutex> lock (*tableLock, std::defer_lock);
    while (!lock.try_lock())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (stopCheck && stopCheck())
        {
            databaseFailed = false;
            return fail ("the load of \"" + path + "\" was stopped");
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    lastError.clear();
    databaseFailed = true; // until the frame table has been read through
    // Set again only once the table has been read: a failure leaves nothing loaded.
    isLoaded = false;
    tables = makeTables ({}, {});
    tableIdentity.clear();
    std::vector<SoundPoint> points, transients;
    juce::String regions;
    {
        const juce::SpinLock::ScopedLockType regionGuard (regionLock);
        regions = regionString;
    }

    // Another voice read this very table with these regions: its result is taken as it stands.
    // The table is the file open() found (or, without one, the file there now), which the
    // connection below is checked to read, so no other build's frames are remembered as its.
    const auto identity = databaseIdentity.empty() ? LibraryFileChecks::identityOf (path) : databaseIdentity;
    const auto key = loadKeyOf (path, identity, regions, soundIds);
    std::shared_ptr<const RememberedLoad> remembered;
    std::shared_ptr<const void> rememberedTables;
    if (!key.empty())
    {
        auto& store = rememberedLoads();
        const std::lock_guard<std::mutex> held (store.lock);
        for (const auto& [storedKey, load] : store.recent)
            if (storedKey == key)
                if (auto alive = load->tables.lock())
                {
                    remembered = load;
                    rememberedTables = std::move (alive);
                }
    }
    if (remembered != nullptr)
    {
        // Voices taking the same table copy it side by side.
        lock.unlock();
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->transientColumnsFound (remembered->hasTransientColumns);
        tables = std::static_pointer_cast<const FrameTables> (rememberedTables);
        averageCentroid = remembered->averageCentroid;
        lastError = remembered->lastError;
        databaseFailed = false;
        isLoaded = true;
        tableIdentity = identity;
        recomputeRanges();
        return remembered->result;
    }

    ReadOnlyDatabase database;
    if (!openAsFound (database, path, identity))
        return false;
    // The grouping and averaging queries work through the whole table before their first row.
    database.interruptWhen (stopCheck);
    const auto stopped = [this, &path]
    {
        databaseFailed = false;
        return fail ("the load of \"" + path + "\" was stopped");
    };

    bool hasTransientColumns = false;
    int columnCount = 0;
    {
        DatabaseQuery info (database, "PRAGMA table_info(AllTablesSC);");
        juce::StringArray names;
        while (info.next())
        {
            names.add (info.getText (1).toLowerCase());
            ++columnCount;
        }
        hasTransientColumns = names.contains ("q") && names.contains ("r") && names.contains ("s");
        if (database.wasInterrupted())
            return stopped();
    }
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->transientColumnsFound (hasTransientColumns);
    if (columnCount == 0)
    {
        return fail ("no table AllTablesSC in \"" + path + "\"");
    }

    // Each sound's end only places its regions; without any the filter passes everything, and
    // the grouping query (a sort of the whole table) is not run.
    const auto regionEntries = RegionEntry::parseList (regions);
    std::vector<std::pair<int32_t, int64_t>> ends;
    if (!regionEntries.empty())
    {
        DatabaseQuery query (database, endsQuery);
        if (!query.isPrepared())
        {
            return fail ("cannot read AllTablesSC of \"" + path + "\": " + query.getError());
        }
        query.bindInt64 (1, kSilenceId);
        while (query.next())
        {
            int32_t name = 0;
            if (readInt32 (query, 0, name) && !query.isNull (1))
                ends.emplace_back (name, query.getInt64 (1) + blockSize);
        }
        if (database.wasInterrupted())
            return stopped();
        // Without every sound's end the regions would be placed wrongly or not at all.
        if (query.hasFailed())
            return fail ("cannot read AllTablesSC of \"" + path + "\": " + query.getError());
        std::sort (ends.begin(), ends.end());
    }

    const RegionFilter filter (regionEntries, soundIds, ends);

    std::vector<SoundPoint> silenceRows;
    {
        DatabaseQuery query (database, hasTransientColumns ? "SELECT ID, x, y, z, name, q, r, s FROM AllTablesSC;" : "SELECT ID, x, y, z, name FROM AllTablesSC;");
        if (!query.isPrepared())
        {
            return fail ("cannot read AllTablesSC of \"" + path + "\": " + query.getError());
        }
        int rows = 0;
        while (query.next())
        {
            if (++rows % rowsBetweenStopChecks == 0 && stopCheck && stopCheck())
                return stopped();
            SoundPoint point;
            if (!readInt32 (query, 0, point.id) || !readFloat (query, 1, point.x) || !readFloat (query, 2, point.y)
                || !readFloat (query, 3, point.z) || !readInt32 (query, 4, point.name))
                continue;

            if (point.name == kSilenceId)
                silenceRows.push_back (point);
            if (!filter.passes (point.name, point.id))
                continue;
            points.push_back (point);

            if (!hasTransientColumns)
                continue;
            SoundPoint transient = point;
            if (!readInt32 (query, 5, transient.q) || transient.q < 0 || !readFloat (query, 6, transient.r) || query.isNull (7))
                continue;
            const auto length = std::trunc (query.getDouble (7));
            if (transient.x < transientFloor || !(length >= 0.0 && length <= std::numeric_limits<int32_t>::max()))
                continue;
            transient.s = static_cast<int32_t> (length);
            transients.push_back (transient);
        }
        if (database.wasInterrupted())
            return stopped();
        if (query.hasFailed())
            return fail ("cannot read AllTablesSC of \"" + path + "\": " + query.getError());
    }

    databaseFailed = false;

    // The searches bisect on y; equal values keep the order the table gave them.
    const auto byY = [] (const SoundPoint& a, const SoundPoint& b)
    { return a.y < b.y; };
    bool result = true;
    if (points.empty())
    {
        points = silenceRows;
        result = false;
        lastError = "no sound of \"" + path + "\" passes the regions";
    }
    std::stable_sort (points.begin(), points.end(), byY);
    std::stable_sort (transients.begin(), transients.end(), byY);

    {
        DatabaseQuery average (database, "select avg(y) from AllTablesSC;");
        // An empty table averages to NULL: no centroid to pull towards.
        float value = 0.0f;
        if (average.next())
            readFloat (average, 0, value);
        if (database.wasInterrupted())
            return stopped();
        averageCentroid = value;
    }

    database.close();
    isLoaded = true;
    tableIdentity = identity;
    tables = makeTables (std::move (points), std::move (transients));
    recomputeRanges();

    if (!key.empty())
    {
        auto load = std::make_shared<RememberedLoad>();
        load->tables = tables;
        load->hasTransientColumns = hasTransientColumns;
        load->result = result;
        load->averageCentroid = averageCentroid;
        load->lastError = lastError;
        auto& store = rememberedLoads();
        const std::lock_guard<std::mutex> held (store.lock);
        store.recent.erase (std::remove_if (store.recent.begin(), store.recent.end(), [&key] (const auto& entry)
                                            { return entry.first == key || entry.second->tables.expired(); }),
                            store.recent.end());
        store.recent.emplace_back (key, std::move (load));
        if (store.recent.size() > maxRememberedLoads)
            store.recent.erase (store.recent.begin());
    }
    return result;
}

namespace
{
    std::atomic<int> liveTables{0};
} // namespace

ClusteringSearch::FrameTables::~FrameTables()
{
    if (isCounted)
        liveTables.fetch_sub (1, std::memory_order_relaxed);
}

int ClusteringSearch::getNumLiveTables() noexcept
{
    return liveTables.load (std::memory_order_relaxed);
}

std::shared_ptr<const ClusteringSearch::FrameTables> ClusteringSearch::makeTables (std::vector<SoundPoint> points, std::vector<SoundPoint> transients)
{
    auto made = std::make_shared<FrameTables>();
    const auto fill = [] (const std::vector<SoundPoint>& from, std::vector<float>& out, float SoundPoint::*member)
    {
        out.reserve (from.size());
        for (const auto& point : from)
            out.push_back (point.*member);
    };
    made->points = std::move (points);
    made->transients = std::move (transients);
    // Every search holds an empty table until it reads one: only tables with frames count.
    if (!made->points.empty() || !made->transients.empty())
    {
        made->isCounted = true;
        liveTables.fetch_add (1, std::memory_order_relaxed);
    }
    fill (made->points, made->pointYs, &SoundPoint::y);
    fill (made->points, made->pointXs, &SoundPoint::x);
    fill (made->points, made->pointZs, &SoundPoint::z);
    fill (made->transients, made->transientXs, &SoundPoint::x);
    fill (made->transients, made->transientZs, &SoundPoint::z);
    fill (made->transients, made->transientYs, &SoundPoint::y);
    return made;
}

void ClusteringSearch::recomputeRanges() noexcept
{
    if (!tables->points.empty())
    {
        minY = tables->points.front().y;
        maxY = tables->points.back().y;
    }
    if (!tables->transients.empty())
    {
        minTransientY = tables->transients.front().y;
        maxTransientY = tables->transients.back().y;
    }
    maxX = 0.0f;
    maxZ = 0.0f;
    minX = 1.0f;
    minZ = 1.0f;
    for (const auto& point : tables->points)
    {
        if (point.x > 0.0f)
            maxX = std::max (maxX, point.x);
        if (point.z > 0.0f)
            maxZ = std::max (maxZ, point.z);
        if (point.x < 1.0f)
            minX = std::min (minX, point.x);
        if (point.z < 1.0f)
            minZ = std::min (minZ, point.z);
    }
}

int32_t ClusteringSearch::getPointId (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, static_cast<int> (tables->points.size())) ? tables->points[static_cast<size_t> (index)].id : 0;
}

int32_t ClusteringSearch::getPointName (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, static_cast<int> (tables->points.size())) ? tables->points[static_cast<size_t> (index)].name : kSilenceId;
}

float ClusteringSearch::getTransientX (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, static_cast<int> (tables->transients.size())) ? tables->transients[static_cast<size_t> (index)].x : 0.0f;
}

int32_t ClusteringSearch::getPointS (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, static_cast<int> (tables->points.size())) ? tables->points[static_cast<size_t> (index)].s : 0;
}

int ClusteringSearch::getSoundIndex (int32_t soundId) const noexcept
{
    const auto found = std::lower_bound (soundIndexById.begin(), soundIndexById.end(), soundId, [] (const auto& entry, int32_t id)
                                         { return entry.first < id; });
    return found != soundIndexById.end() && found->first == soundId ? found->second : -1;
}

int ClusteringSearch::findNearestIndexInRange (const float* ys, int n, float y) noexcept
{
    if (n <= 0)
        return 0;
    int lo = 0;
    int hi = n - 1;
    while (lo < hi)
    {
        const auto mid = (lo + hi) / 2;
        if (ys[mid] == y)
            return mid;
        if (y > ys[mid])
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (hi < 0)
    {
        hi = 0;
        lo = 1;
    }
    return std::abs (ys[lo] - y) < std::abs (ys[hi] - y) ? lo : hi;
}

int ClusteringSearch::findNearestIndexInRange (const std::vector<float>& ys, float y) noexcept
{
    return findNearestIndexInRange (ys.data(), static_cast<int> (ys.size()), y);
}

int ClusteringSearch::findNearestYIndex (float y) const noexcept
{
    return findNearestIndexInRange (tables->pointYs, y);
}

std::pair<int, int> ClusteringSearch::candidatesNear (float y, float width) const noexcept
{
    const auto n = static_cast<int> (tables->pointYs.size());
    if (n == 0)
        return {0, -1};
    const auto* ys = tables->pointYs.data();
    const auto a = findNearestIndexInRange (ys, n, y);
    const auto r = ys[a];

    // Each walk of the window stops one frame past its last frame inside (or at its bound); over
    // ascending y that frame is found by bisection, so a dense cluster costs no more than a sparse one.
    auto lower = a;
    if (a > 1)
    {
        const auto below = static_cast<int> (std::upper_bound (ys, ys + a, r - width) - ys);
        lower = std::max (1, below - 1);
    }
    auto upper = a;
    if (a < n - 1)
    {
        const auto above = static_cast<int> (std::lower_bound (ys + a + 1, ys + n, r + width) - ys);
        upper = above < n ? above : n - 1;
    }

    // The window ends two below the upper stop, as the voice has always chosen.
    if (upper - lower <= 1)
        return {lower, lower};
    return {lower, upper - 2};
}

int ClusteringSearch::findNearestIndex (float x, float y, float z, float width) const noexcept
{
    const auto [first, last] = candidatesNear (y, width);
    if (last < first)
        return -1;
    const auto* xs = tables->pointXs.data();
    const auto* zs = tables->pointZs.data();
    auto best = first;
    auto bestDistance = (zs[first] - z) * (zs[first] - z) + (xs[first] - x) * (xs[first] - x);
    for (auto i = first + 1; i <= last; ++i)
    {
        const auto distance = (zs[i] - z) * (zs[i] - z) + (xs[i] - x) * (xs[i] - x);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

SoundPoint ClusteringSearch::findNearest (float x, float y, float z, float width) const noexcept
{
    const auto index = findNearestIndex (x, y, z, width);
    if (index < 0)
    {
        SoundPoint silence;
        silence.name = kSilenceId;
        return silence;
    }
    return tables->points[static_cast<size_t> (index)];
}
} // namespace sonaplex::audio
