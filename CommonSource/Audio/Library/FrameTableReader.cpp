#include "FrameTableReader.h"

#include "DatabaseQuery.h"
#include "FileIdentity.h"
#include "FoundDatabase.h"
#include "RegionEntry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vesk_core/messaging/OutlivingStore.h>

namespace sonaplex::audio
{
namespace
{
    constexpr int blockSize = 256;
    constexpr int rowsBetweenStopChecks = 4096;
    constexpr float transientFloor = 0.19952624f; // -14 dB

    constexpr const char* endsQuery = "SELECT name, MAX(ID) FROM AllTablesSC WHERE name != ?1 GROUP BY name";

    // A frame table read once, lent to every later load of the same database with the same
    // regions while some reader still holds it. Only lent, never kept: a table that no voice holds
    // any more (one read at another rate, or of a library chosen away from) is freed with the
    // last of them.
    struct RememberedLoad
    {
        std::weak_ptr<const FrameTables> tables;
        bool hasTransientColumns = false, result = false;
        float averageCentroid = 0.0f;
        juce::String lastError;
    };

    struct RememberedLoads
    {
        std::mutex lock;
        std::vector<std::pair<std::string, std::shared_ptr<const RememberedLoad>>> recent; // newest last

        void letGo()
        {
            const std::lock_guard<std::mutex> held (lock);
            recent.clear();
        }
    };

    RememberedLoads& rememberedLoads()
    {
        return vesk::outlivingStore<RememberedLoads>();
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

    /** The lock one database's table is read under, shared by every search reading it now. */
    std::shared_ptr<std::mutex> tableLockFor (const juce::String& path)
    {
        // Never destroyed, as a reader may still run while the process's end destroys statics.
        static auto* guard = new std::mutex();
        static auto* tableLocks = new std::map<juce::String, std::weak_ptr<std::mutex>>();
        auto& locks = *tableLocks;
        const std::lock_guard<std::mutex> held (*guard);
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

FrameTableReader::FrameTableReader (FoundDatabase& foundDatabase, std::function<bool()> stop, std::function<void (bool)> onColumns)
    : found (foundDatabase)
    , stopCheck (std::move (stop))
    , columnsFound (std::move (onColumns))
{
}

FrameTableReader::Outcome FrameTableReader::read (const juce::String& path, const std::function<juce::String()>& regionsNow, const std::vector<int32_t>& soundIds)
{
    Outcome outcome;
    const auto fail = [&outcome] (const juce::String& message)
    {
        outcome.error = message;
        return outcome;
    };
    const auto stopped = [&outcome, &fail, &path]
    {
        outcome.databaseFailed = false;
        return fail ("the load of \"" + path + "\" was stopped");
    };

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
        if (isStopAsked())
            return stopped();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // Set again only once the table has been read: a failure leaves nothing loaded.
    outcome.wasBegun = true;
    outcome.databaseFailed = true; // until the frame table has been read through
    const auto regions = regionsNow();

    // Another voice read this very table with these regions: its result is taken as it stands.
    // The table is the file the search found (or, without one, the file there now), which the
    // connection below is checked to read, so no other build's frames are remembered as its.
    const auto identity = found.getIdentity().empty() ? FileIdentity::identityOf (path) : found.getIdentity();
    const auto key = loadKeyOf (path, identity, regions, soundIds);
    std::shared_ptr<const RememberedLoad> remembered;
    std::shared_ptr<const FrameTables> rememberedTables;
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
        if (columnsFound)
            columnsFound (remembered->hasTransientColumns);
        outcome.tables = std::move (rememberedTables);
        outcome.averageCentroid = remembered->averageCentroid;
        outcome.error = remembered->lastError;
        outcome.databaseFailed = false;
        outcome.isLoaded = true;
        outcome.tableIdentity = identity;
        outcome.result = remembered->result;
        return outcome;
    }

    ReadOnlyDatabase database;
    juce::String openError;
    switch (found.open (database, path, identity, openError))
    {
        case FoundDatabase::Opened::asFound:
            break;
        case FoundDatabase::Opened::failed:
            return fail (openError);
        case FoundDatabase::Opened::replaced:
            return fail ("\"" + path + "\" was replaced while it was read");
    }
    // The grouping and averaging queries work through the whole table before their first row.
    database.interruptWhen (stopCheck);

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
    if (columnsFound)
        columnsFound (hasTransientColumns);
    if (columnCount == 0)
        return fail ("no table AllTablesSC in \"" + path + "\"");

    // Each sound's end only places its regions; without any the filter passes everything, and
    // the grouping query (a sort of the whole table) is not run.
    const auto regionEntries = RegionEntry::parseList (regions);
    std::vector<std::pair<int32_t, int64_t>> ends;
    if (!regionEntries.empty())
    {
        DatabaseQuery query (database, endsQuery);
        if (!query.isPrepared())
            return fail ("cannot read AllTablesSC of \"" + path + "\": " + query.getError());
        query.bindInt64 (1, kSilenceId);
        while (query.next())
        {
            int32_t name = 0;
            if (query.readInt32 (0, name) && !query.isNull (1))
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

    std::vector<SoundPoint> points, transients, silenceRows;
    {
        DatabaseQuery query (database, hasTransientColumns ? "SELECT ID, x, y, z, name, q, r, s FROM AllTablesSC;" : "SELECT ID, x, y, z, name FROM AllTablesSC;");
        if (!query.isPrepared())
            return fail ("cannot read AllTablesSC of \"" + path + "\": " + query.getError());
        int rows = 0;
        while (query.next())
        {
            if (++rows % rowsBetweenStopChecks == 0 && isStopAsked())
                return stopped();
            SoundPoint point;
            if (!query.readInt32 (0, point.id) || !readFloat (query, 1, point.x) || !readFloat (query, 2, point.y)
                || !readFloat (query, 3, point.z) || !query.readInt32 (4, point.name))
                continue;

            if (point.name == kSilenceId)
                silenceRows.push_back (point);
            if (!filter.passes (point.name, point.id))
                continue;
            points.push_back (point);

            if (!hasTransientColumns)
                continue;
            SoundPoint transient = point;
            if (!query.readInt32 (5, transient.q) || transient.q < 0 || !readFloat (query, 6, transient.r) || query.isNull (7))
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

    outcome.databaseFailed = false;

    // The searches bisect on y; equal values keep the order the table gave them.
    const auto byY = [] (const SoundPoint& a, const SoundPoint& b)
    { return a.y < b.y; };
    outcome.result = true;
    if (points.empty())
    {
        points = silenceRows;
        outcome.result = false;
        outcome.error = "no sound of \"" + path + "\" passes the regions";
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
        outcome.averageCentroid = value;
    }

    database.close();
    outcome.isLoaded = true;
    outcome.tableIdentity = identity;
    outcome.tables = FrameTables::make (std::move (points), std::move (transients));

    if (!key.empty())
    {
        auto load = std::make_shared<RememberedLoad>();
        load->tables = outcome.tables;
        load->hasTransientColumns = hasTransientColumns;
        load->result = outcome.result;
        load->averageCentroid = outcome.averageCentroid;
        load->lastError = outcome.error;
        auto& store = rememberedLoads();
        const std::lock_guard<std::mutex> held (store.lock);
        store.recent.erase (std::remove_if (store.recent.begin(), store.recent.end(), [&key] (const auto& entry)
                                            { return entry.first == key || entry.second->tables.expired(); }),
                            store.recent.end());
        store.recent.emplace_back (key, std::move (load));
        if (store.recent.size() > maxRememberedLoads)
            store.recent.erase (store.recent.begin());
    }
    return outcome;
}
} // namespace sonaplex::audio
