#pragma once

#include "SqliteStatement.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corpusmaker
{
class SortedBlockRows;
class SortedTableChunks;

/** One SQLite connection (closed on destruction), and the rebuild of a working database into a library database. One thread at a time. */
class SqliteConnection
{
public:
    SqliteConnection() = default;
    ~SqliteConnection();

    /** Opens, creating when missing, the database at path for reading and writing; closes any open one first. */
    SqliteStatus open (const juce::File& path, int busyTimeoutMs = 2000);

    /**
        A check that long statements and copies look at; when it says stop they end with
        SQLITE_INTERRUPT, so a rebuild of a large library never delays a cancel. Set before open.
    */
    void setStopCheck (std::function<bool()> check) { stopCheck = std::move (check); }

    /** Closes the database (no-op when none is open). */
    void close();

    bool isOpen() const noexcept { return db != nullptr; }

    /** Runs one statement without parameters to its end. */
    SqliteStatus execute (const juce::String& sql);

    /** Prepares a statement; check its getStatus(). */
    std::unique_ptr<SqliteStatement> prepare (const juce::String& sql);

    /** Every column of every row of sql as text, in row order; nothing on failure (see lastStatus). */
    std::optional<std::vector<juce::String>> listTables (const juce::String& sql);

    /** True when a table of exactly this name exists. */
    bool tableExists (const juce::String& name);

    /** The outcome of the last failing or succeeding call. */
    const SqliteStatus& getLastStatus() const noexcept { return lastStatus; }

    /** name as a double-quoted SQL identifier (inner quotes doubled). */
    static juce::String quoteIdentifier (const juce::String& name);

    /**
        One file's block rows as the analysis made them, still in memory: count rows of textColumns
        values each (x, y, z, w, p, q, r, s) in their stored text, back to back in text, each ending
        at its entry of textEnds; the rows' IDs in blockStarts. They stand for the block table that
        writing them to the working database would have made, so the rebuild needs no such table.
    */
    struct HeldBlockRows
    {
        static constexpr int textColumns = 8;

        int32_t fileId = 0;
        size_t count = 0;
        const int32_t* blockStarts = nullptr;
        const char* text = nullptr;
        const uint32_t* textEnds = nullptr;
        const double* keys = nullptr; // optional: x, y and z of each row as readPlainDecimal reads them, every value checked plain
    };

    /**
        Writes the library database target (replacing any file there) from the working database:
        its file table, then every other table of it merged and sorted into AllTablesFAV, AllTablesSC
        and AllTablesSF with the silence entry, in one transaction, so that on any failure nothing of
        the rebuild stays. The working database is only read; a missing one counts as empty.
    */
    SqliteStatus buildLibraryDatabase (const juce::File& working, const juce::File& target);

    /**
        buildLibraryDatabase with the block rows taken from held, in its order, instead of from the
        working database's block tables (of which it must have none); the same library as when the
        rows had been written there. kHeldRowsUnusable when a value is not of the kind the analysis
        writes: nothing is written then, and the rows must go through the working database instead.
    */
    SqliteStatus buildLibraryDatabase (const juce::File& working, const juce::File& target, const std::vector<HeldBlockRows>& held);

    /** Not an SQLite code: held rows that only SQLite's own conversions can sort faithfully. */
    static constexpr int kHeldRowsUnusable = -2;

    /**
        How many bytes of block rows the rebuild may hold to sort them itself; above it (or at 0), and
        for rows of other kinds of values than the analysis writes, SQLite merges and sorts them, which
        spills to disk. Both write the same tables.
    */
    void setSortInMemoryBudget (size_t bytes) noexcept { sortInMemoryBudget = bytes; }

    /**
        How many threads a rebuild may use to gather and sort its rows and make the records of its
        tables (the file written is the same for any number); with more than one, the stop check is
        asked from several threads at once. Default 1.
    */
    void setThreadCount (int threads) noexcept { threadCount = std::max (1, threads); }

    /** How many bytes the parts of a rebuild on several threads may hold in memory (default 256 MB); larger ones are files beside the library database. */
    void setPartsInMemoryBudget (size_t bytes) noexcept { partsInMemoryBudget = bytes; }

    /** True when the last rebuild sorted the rows itself. */
    bool wasSortedInMemory() const noexcept { return sortedInMemory; }

    /** The raw handle, for statements of one's own; null when closed. */
    sqlite3* getHandle() const noexcept { return db; }

private:
    SqliteStatus buildLibraryDatabase (const juce::File& working, const juce::File& target, const std::vector<HeldBlockRows>* held);
    SqliteStatus buildAllTables (bool hasWorking, const std::vector<HeldBlockRows>* held);
    SqliteStatus writeSortedTablesInSql (const std::vector<juce::String>& blockTables);
    SqliteStatus writeSortedTables (const SortedBlockRows& sorted, SortedTableChunks* chunks);
    bool shouldStop() const;
    SqliteStatus interrupted();
    SqliteStatus statusFromCode (int code);
    static int onProgress (void* connection);

    sqlite3* db = nullptr;
    std::function<bool()> stopCheck;
    SqliteStatus lastStatus;
    size_t sortInMemoryBudget = size_t{128} << 20;
    bool sortedInMemory = false;
    int threadCount = 1;
    juce::File databaseFolder; // of the library database being rebuilt, for parts too large for memory

    // Tables of fewer rows are written at once: parts would cost more than they save.
    static constexpr size_t kRowsWorthParts = 4096;
    size_t partsInMemoryBudget = size_t{256} << 20;

    SqliteConnection (const SqliteConnection&) = delete;
    SqliteConnection& operator= (const SqliteConnection&) = delete;
};
} // namespace corpusmaker
