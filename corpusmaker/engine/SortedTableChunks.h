#pragma once

#include "SortedBlockRows.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corpusmaker
{
/**
    The three sorted tables of a rebuild written in parts on several threads, each part into a
    database of its own, which the rebuild's connection then copies into its tables part after part.
    SQLite copies a whole table into another of the same columns record for record (its transfer
    optimisation), appending as writing each row would, so the library database is the same file,
    byte for byte, as when its one connection writes every row; only the expensive part, making the
    records, is shared out. A part lives in memory, lent to the target when written and read there in
    place, or as a file in a folder when the parts are large.
*/
class SortedTableChunks
{
public:
    /** Parts of rows' three orders, partsPerTable each; their databases are files in folder unless inMemory. */
    SortedTableChunks (const SortedBlockRows& rows, int partsPerTable, const juce::File& folder, bool inMemory, std::function<bool()> stop);

    /** Stops the threads, waits for them, and closes and deletes every part. */
    ~SortedTableChunks();

    /** The most parts a connection can take: it can attach only so many databases (the working one among them). */
    static int maxPartsPerTable (sqlite3* db, bool workingAttached);

    /** Attaches every part to db (a file's with its table made, a stand-in for one in memory); before db's transaction begins. */
    SqliteStatus attachTo (sqlite3* db);

    /** Starts writing the parts, in the order they are copied, on threads threads (0: none, every part is written on demand). */
    void start (int threads);

    /**
        Waits until a part is written, then makes it readable to target under its schemaName; a part no
        thread has taken yet is written here. Any failure but a stop (SQLITE_FULL: the part did not
        fit its memory) leaves the part's rows for the target to write itself.
    */
    SqliteStatus waitFor (int table, int part, sqlite3* target);

    /** The name under which a part is attached. */
    static juce::String schemaName (int table, int part);

    /** The memory a part in memory is given for each of its rows: a quarter more than the analysis' rows take. */
    static constexpr size_t bytesPerRowInMemory = 128;

    /** The table in every part. */
    static constexpr const char* partTable = "part";

    int getPartsPerTable() const noexcept { return partsPerTable; }

    /** The rows of the table's order that a part holds: from, to (exclusive). */
    std::pair<size_t, size_t> getRange (int table, int part) const;

    /** Detaches every part from db; after db's transaction has ended. */
    void detachFrom (sqlite3* db);

private:
    struct Part
    {
        int table = 0;
        size_t from = 0, to = 0;
        juce::File file;        // empty for a part in memory
        void* memory = nullptr; // a part in memory's pages
        size_t capacity = 0;
        sqlite3* db = nullptr;
        bool taken = false;
        bool done = false;
        SqliteStatus status;
    };

    SqliteStatus open (Part& part);
    void write (Part& part);
    void work();
    bool takeNext (size_t& index);
    void closeAll();

    const SortedBlockRows& rows;
    const int partsPerTable;
    std::function<bool()> stop;
    std::vector<Part> parts;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread> threads;
    bool ending = false;

    SortedTableChunks (const SortedTableChunks&) = delete;
    SortedTableChunks& operator= (const SortedTableChunks&) = delete;
};
} // namespace corpusmaker
