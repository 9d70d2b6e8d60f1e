#pragma once

#include "SqliteConnection.h"

#include <functional>
#include <memory>
#include <vector>

namespace corpusmaker
{
/**
    The block rows of a library database rebuild, held compactly in memory with the silence entry
    last, sorted by x, y and z, and written into the sorted tables. Rows come from the working
    database's block tables or from rows the analysis kept (SqliteConnection::HeldBlockRows); any row
    with a value of another kind than the analysis writes is left to SQLite's own sort (kSortInSql).
    Once sorted, any part of any order can be written on any thread.
*/
class SortedBlockRows
{
public:
    /** Not an SQLite code: the rows are left to SQLite's own merge and sort. */
    static constexpr int kSortInSql = -1;

    SortedBlockRows();
    ~SortedBlockRows();

    /** The names of the sorted tables, in the order they are written: by x, by y, by z. */
    static constexpr const char* tableNames[3] = {"AllTablesFAV", "AllTablesSC", "AllTablesSF"};

    /** The CREATE TABLE of a sorted table, as the database has always stored it. */
    static juce::String createTableSql (const juce::String& name);

    /**
        Reads every row of the block tables (of the database attached to db as "working") and then
        of held (on up to threads threads), when they fit budgetBytes (held rows always fit: the
        caller bounds them). kSortInSql when they do not fit or a row holds another kind of value;
        SQLITE_INTERRUPT when stop said so.
    */
    SqliteStatus gather (sqlite3* db, const std::vector<juce::String>& blockTables, const std::vector<SqliteConnection::HeldBlockRows>* held, size_t budgetBytes, int threads, const std::function<bool()>& stop);

    /** Sorts the three orders, on up to threads threads; equal keys keep the merged order, as SQLite's sort does. */
    void sort (int threads);

    /** The rows, the silence entry included. */
    size_t size() const noexcept;

    /**
        Appends rows from to to (exclusive) of order (0 x, 1 y, 2 z) to the table, which has the
        sorted tables' columns, many rows per statement. Any thread, one connection per thread.
    */
    SqliteStatus insert (sqlite3* db, const juce::String& table, int order, size_t from, size_t to, const std::function<bool()>& stop) const;

private:
    bool takeHeldFile (const SqliteConnection::HeldBlockRows& file, size_t firstRow);

    struct Store;
    std::unique_ptr<Store> store;

    SortedBlockRows (const SortedBlockRows&) = delete;
    SortedBlockRows& operator= (const SortedBlockRows&) = delete;
};
} // namespace corpusmaker
