#include "SortedTableChunks.h"

#include <atomic>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace corpusmaker
{
namespace
{
    std::atomic<int> partSequence{0};

    SqliteStatus execute (sqlite3* db, const char* sql)
    {
        char* error = nullptr;
        const auto rc = sqlite3_exec (db, sql, nullptr, nullptr, &error);
        SqliteStatus status{rc, rc == SQLITE_OK ? juce::String() : juce::String (juce::CharPointer_UTF8 (error != nullptr ? error : sqlite3_errstr (rc)))};
        sqlite3_free (error);
        return status;
    }

    int onProgress (void* check)
    {
        const auto& stop = *static_cast<const std::function<bool()>*> (check);
        return stop != nullptr && stop() ? 1 : 0;
    }
} // namespace

SortedTableChunks::SortedTableChunks (const SortedBlockRows& sortedRows, int parts_, const juce::File& folder, bool inMemory, std::function<bool()> stopCheck)
    : rows (sortedRows)
    , partsPerTable (std::max (1, parts_))
    , stop (std::move (stopCheck))
{
    const auto count = rows.size();
    const auto sequence = ++partSequence;
    for (int table = 0; table < 3; ++table)
    {
        for (int p = 0; p < partsPerTable; ++p)
        {
            Part part;
            part.table = table;
            part.from = count * static_cast<size_t> (p) / static_cast<size_t> (partsPerTable);
            part.to = count * static_cast<size_t> (p + 1) / static_cast<size_t> (partsPerTable);
            if (!inMemory)
                part.file = folder.getChildFile ("sorted-" + juce::String (static_cast<int> (::getpid())) + "-" + juce::String (sequence) + "-" + juce::String (table) + "-" + juce::String (p));
            parts.push_back (part);
        }
    }
}

SortedTableChunks::~SortedTableChunks()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        ending = true;
    }
    changed.notify_all();
    for (auto& thread : threads)
        thread.join();
    closeAll();
}

int SortedTableChunks::maxPartsPerTable (sqlite3* db, bool workingAttached)
{
    // The limit counts the attached databases only, not main or temp.
    const auto attachable = sqlite3_limit (db, SQLITE_LIMIT_ATTACHED, -1) - (workingAttached ? 1 : 0);
    return std::max (0, attachable / 3);
}

std::pair<size_t, size_t> SortedTableChunks::getRange (int table, int p) const
{
    const auto& part = parts[static_cast<size_t> (table * partsPerTable + p)];
    return {part.from, part.to};
}

juce::String SortedTableChunks::schemaName (int table, int part)
{
    return "part_" + juce::String (table) + "_" + juce::String (part);
}

SqliteStatus SortedTableChunks::open (Part& part)
{
    const auto inMemory = part.file == juce::File();
    auto rc = sqlite3_open_v2 (inMemory ? ":memory:" : part.file.getFullPathName().toRawUTF8(), &part.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return {rc, "cannot open a part of the sorted tables: " + juce::String (juce::CharPointer_UTF8 (sqlite3_errstr (rc)))};
    sqlite3_progress_handler (part.db, 10000, &onProgress, &stop);

    if (inMemory)
    {
        // One block of the part's size with room to spare, its pages made present in one go (a
        // fault per page costs more, and growing it page by page would copy it over and over).
        // A part that outgrows it is written by the target itself (see waitFor).
        part.capacity = ((part.to - part.from) * bytesPerRowInMemory + (size_t{256} << 10) + 4095) & ~size_t{4095};
        part.memory = ::mmap (nullptr, part.capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (part.memory == MAP_FAILED)
        {
            part.memory = nullptr;
            return {SQLITE_NOMEM, "out of memory"};
        }
        rc = sqlite3_deserialize (part.db, "main", static_cast<unsigned char*> (part.memory), 0, static_cast<sqlite3_int64> (part.capacity), 0);
        if (rc != SQLITE_OK)
            return {rc, "cannot hold a part of the sorted tables in memory"};
    }

    // Written once, never read back after a crash: no journal, no syncs. A page cache of its own
    // would be fresh memory to fault in for a copy of pages that are in memory anyway: a small one.
    for (const auto* sql : {"PRAGMA journal_mode = OFF;", "PRAGMA synchronous = OFF;", "PRAGMA cache_size = 64;"})
        if (const auto status = execute (part.db, sql); !status.isOk())
            return status;
    return execute (part.db, SortedBlockRows::createTableSql (partTable).toRawUTF8());
}

SqliteStatus SortedTableChunks::attachTo (sqlite3* target)
{
    for (size_t i = 0; i < parts.size(); ++i)
    {
        auto& part = parts[i];
        const auto inMemory = part.file == juce::File();

        // A file's table exists before the target attaches it, so that the target's statements see
        // it; a part in memory is made by its thread and takes the place of an empty stand-in when written.
        if (!inMemory)
            if (const auto opened = open (part); !opened.isOk())
                return opened;

        sqlite3_stmt* attach = nullptr;
        auto rc = sqlite3_prepare_v2 (target, ("ATTACH DATABASE ? AS " + schemaName (part.table, static_cast<int> (i) % partsPerTable) + ";").toRawUTF8(), -1, &attach, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text (attach, 1, inMemory ? ":memory:" : part.file.getFullPathName().toRawUTF8(), -1, SQLITE_TRANSIENT);
        if (rc == SQLITE_OK)
            rc = sqlite3_step (attach) == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode (target);
        const SqliteStatus status{rc, rc == SQLITE_OK ? juce::String() : juce::String (juce::CharPointer_UTF8 (sqlite3_errmsg (target)))};
        sqlite3_finalize (attach);
        if (!status.isOk())
            return status;
    }
    return {};
}

void SortedTableChunks::detachFrom (sqlite3* target)
{
    for (size_t i = 0; i < parts.size(); ++i)
        execute (target, ("DETACH DATABASE " + schemaName (parts[i].table, static_cast<int> (i) % partsPerTable) + ";").toRawUTF8());
}

void SortedTableChunks::start (int threadCount)
{
    for (int t = 0; t < std::min (threadCount, static_cast<int> (parts.size())); ++t)
    {
        try
        {
            threads.emplace_back ([this]
                                  { work(); });
        }
        catch (const std::system_error&)
        {
            break; // the parts no thread takes are written on demand
        }
    }
}

bool SortedTableChunks::takeNext (size_t& index)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (ending)
        return false;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (!parts[i].taken)
        {
            parts[i].taken = true;
            index = i;
            return true;
        }
    }
    return false;
}

void SortedTableChunks::work()
{
    size_t index = 0;
    while (takeNext (index))
        write (parts[index]);
}

void SortedTableChunks::write (Part& part)
{
    auto status = part.db != nullptr ? SqliteStatus{} : open (part);
    if (status.isOk())
        status = execute (part.db, "BEGIN;");
    if (status.isOk())
        status = rows.insert (part.db, partTable, part.table, part.from, part.to, stop);
    if (status.isOk())
        status = execute (part.db, "COMMIT;");
    else
        execute (part.db, "ROLLBACK;");
    {
        const std::lock_guard<std::mutex> guard (lock);
        part.status = status;
        part.done = true;
    }
    changed.notify_all();
}

SqliteStatus SortedTableChunks::waitFor (int table, int p, sqlite3* target)
{
    auto& part = parts[static_cast<size_t> (table * partsPerTable + p)];
    {
        std::unique_lock<std::mutex> guard (lock);
        if (!part.taken)
        {
            part.taken = true;
            guard.unlock();
            write (part);
            guard.lock();
        }
        changed.wait (guard, [&]
                      { return part.done; });
        if (!part.status.isOk())
            return part.status;
    }
    if (part.file != juce::File())
        return {};

    // The written part's own memory, lent to the target for reading, and read in place: no copy.
    // It stays valid until the part's connection closes, after the target has let it go.
    sqlite3_int64 size = 0;
    auto* data = sqlite3_serialize (part.db, "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (data == nullptr)
        return {SQLITE_NOMEM, "cannot read a part of the sorted tables"};
    const auto schema = schemaName (table, p);
    auto rc = sqlite3_deserialize (target, schema.toRawUTF8(), data, size, size, SQLITE_DESERIALIZE_READONLY);
    if (rc == SQLITE_OK)
        rc = execute (target, ("PRAGMA " + schema + ".mmap_size = " + juce::String (size) + ";").toRawUTF8()).code;
    return {rc, rc == SQLITE_OK ? juce::String() : juce::String (juce::CharPointer_UTF8 (sqlite3_errmsg (target)))};
}

void SortedTableChunks::closeAll()
{
    for (auto& part : parts)
    {
        if (part.db != nullptr)
            sqlite3_close_v2 (part.db);
        part.db = nullptr;
        if (part.memory != nullptr)
            ::munmap (part.memory, part.capacity);
        part.memory = nullptr;
        if (part.file != juce::File())
            part.file.deleteFile();
    }
}
} // namespace corpusmaker
