#include "ClusteringSearch.h"

#include "DatabaseQuery.h"
#include "FrameTableReader.h"
#include "RegularFiles.h"

#include <platform/ProductFolders.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sonaplex::audio
{
namespace
{
    constexpr int maxSamplesPathBytes = 1 << 16;

    constexpr const char* libraryTablesQuery =
        "SELECT count(DISTINCT lower(name)) FROM sqlite_master"
        " WHERE type = 'table' AND lower(name) IN ('hashcodetofilename', 'alltablessc')";
} // namespace

ClusteringSearch::ClusteringSearch() = default;
ClusteringSearch::~ClusteringSearch() = default;

bool ClusteringSearch::fail (const juce::String& message)
{
    lastError = message;
    return false;
}

bool ClusteringSearch::openAsFound (ReadOnlyDatabase& database, const juce::String& path, const std::string& identity)
{
    juce::String error;
    switch (found.open (database, path, identity, error))
    {
        case FoundDatabase::Opened::asFound:
            return true;
        case FoundDatabase::Opened::failed:
            return fail (error);
        case FoundDatabase::Opened::replaced:
            break;
    }
    return fail ("\"" + path + "\" was replaced while it was read");
}

bool ClusteringSearch::open (const juce::String& path)
{
    lastError.clear();
    // Taken before the file is opened: a library rebuilt in its place from here on shows as a
    // different file when the load ends (hasDatabaseChanged).
    found.find (path);
    fileListIdentity.clear();
    tableIdentity.clear();
    // No file there: one a search found a moment ago is being replaced (a folder renamed away and
    // another renamed in leaves the path empty between the renames). Opened anyway, the connection
    // would read whichever build comes in next, and with no identity to check them against, the
    // later operations would each read whichever build is there then.
    if (found.getIdentity().empty())
    {
        found.markReplaced();
        return fail ("no database file at \"" + path + "\"");
    }
    ReadOnlyDatabase database;
    if (!openAsFound (database, path, found.getIdentity()))
        return false;
    database.interruptWhen (stopCheck);
    // SQLite takes an empty file for an empty database; without both tables it is no library,
    // and the file check would otherwise mistake it for missing audio files.
    {
        DatabaseQuery libraryTables (database, libraryTablesQuery);
        if (!libraryTables.next() || libraryTables.getInt64 (0) != 2)
            return database.wasInterrupted() ? fail ("the check of \"" + path + "\" was stopped")
                                             : fail ("no library tables in \"" + path + "\"" + (libraryTables.hasFailed() ? ": " + libraryTables.getError() : juce::String()));
    }
    database.close();

    const auto libraryFolder = found.getLibraryFolder();
    const auto root = platform::getLibrariesFolder();
    libraryName = libraryFolder.isAChildOf (root) ? libraryFolder.getRelativePathFrom (root) : libraryFolder.getFileName();

    // The builder writes this file; a reader only looks at it, never creates it, and reads no
    // more than a path's worth of a regular file.
    samplesFolder.clear();
    const auto samplesFile = libraryFolder.getChildFile (newSamplesFileName);
    if (RegularFiles::isRegularFile (samplesFile))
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
    fileList.clearIds();
    databaseFailed = true; // until the file list has been read through
    fileListIdentity.clear();

    ReadOnlyDatabase database;
    if (!openAsFound (database, path, found.getIdentity()))
        return false;
    fileListIdentity = found.getIdentity();
    const auto outcome = fileList.check (database, path, samplesFolder, idToPath, stopCheck, beforeHashing);
    databaseFailed = outcome.databaseFailed;
    if (!outcome.isOk)
        lastError = outcome.error;
    return outcome.isOk;
}

bool ClusteringSearch::readFileList (const juce::String& path, std::map<int, juce::String>& storedFiles)
{
    const juce::ScopedLock lock (fileCheckLock);
    fileList.clearIds();
    fileListIdentity.clear();
    ReadOnlyDatabase database;
    if (!openAsFound (database, path, found.getIdentity()))
        return false;
    fileListIdentity = found.getIdentity();
    const auto outcome = fileList.readStoredFiles (database, path, samplesFolder, storedFiles, stopCheck);
    return outcome.isOk || fail (outcome.error);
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
    libraryName = std::move (other.libraryName);
    samplesFolder = std::move (other.samplesFolder);
    tables = std::exchange (other.tables, FrameTables::none());
    fileList.takeFrom (other.fileList);
    found.takeFrom (other.found);
    fileListIdentity = std::exchange (other.fileListIdentity, {});
    tableIdentity = std::exchange (other.tableIdentity, {});
    isLoaded = std::exchange (other.isLoaded, false);
    setRegionString (other.regionString);
    lastError = std::move (other.lastError);
    databaseFailed = std::exchange (other.databaseFailed, false);
}

bool ClusteringSearch::isOfOneDatabaseFile() const noexcept
{
    const auto& identity = found.getIdentity();
    return !identity.empty() && fileListIdentity == identity && tableIdentity == identity;
}

bool ClusteringSearch::hasDatabaseChanged() const
{
    return found.hasChanged();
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
    FrameTableReader reader (found, stopCheck, [this] (bool hasTransientColumns)
                             {
                                 for (int i = listeners.size(); --i >= 0;)
                                     listeners.getUnchecked (i)->transientColumnsFound (hasTransientColumns); });
    auto outcome = reader.read (
        path,
        [this]
        {
                                    const juce::SpinLock::ScopedLockType regionGuard (regionLock);
                                    return regionString; },
        fileList.getSoundIds());
    lastError = outcome.error;
    // Stopped before its turn: what the search held stands.
    if (!outcome.wasBegun)
    {
        databaseFailed = false;
        return false;
    }
    databaseFailed = outcome.databaseFailed;
    isLoaded = outcome.isLoaded;
    tables = std::move (outcome.tables);
    tableIdentity = outcome.tableIdentity;
    if (isLoaded)
    {
        averageCentroid = outcome.averageCentroid;
        recomputeRanges();
    }
    return outcome.result;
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
