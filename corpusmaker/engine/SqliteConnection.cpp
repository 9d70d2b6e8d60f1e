#include "SqliteConnection.h"

#include "RowText.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <system_error>
#include <thread>

namespace corpusmaker
{
SqliteConnection::~SqliteConnection()
{
    close();
}

SqliteStatus SqliteConnection::statusFromCode (int code)
{
    lastStatus = {code, code == SQLITE_OK ? juce::String() : juce::String (juce::CharPointer_UTF8 (db != nullptr ? sqlite3_errmsg (db) : sqlite3_errstr (code)))};
    return lastStatus;
}

SqliteStatus SqliteConnection::open (const juce::File& path, int busyTimeoutMs)
{
    close();
    // One thread at a time uses a connection, so SQLite need not lock it for every call.
    const auto rc = sqlite3_open_v2 (path.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
    {
        lastStatus = {rc, juce::String (juce::CharPointer_UTF8 (db != nullptr ? sqlite3_errmsg (db) : sqlite3_errstr (rc))) + ": " + path.getFullPathName()};
        close();
        return lastStatus;
    }

    sqlite3_extended_result_codes (db, 1);
    sqlite3_busy_timeout (db, busyTimeoutMs);
    if (stopCheck != nullptr)
        sqlite3_progress_handler (db, 10000, &SqliteConnection::onProgress, this);

    // Opening is lazy: touch the schema now so that a file that is no database, or a folder
    // in its place, fails here and not halfway through a build.
    const auto probe = execute ("SELECT count(*) FROM sqlite_master;");
    if (!probe.isOk())
    {
        lastStatus = {probe.code, probe.message + ": " + path.getFullPathName()};
        close();
    }
    return lastStatus;
}

int SqliteConnection::onProgress (void* connection)
{
    const auto& check = static_cast<SqliteConnection*> (connection)->stopCheck;
    return check != nullptr && check() ? 1 : 0;
}

void SqliteConnection::close()
{
    if (db != nullptr)
    {
        sqlite3_close_v2 (db);
        db = nullptr;
    }
}

SqliteStatus SqliteConnection::execute (const juce::String& sql)
{
    SqliteStatement statement (db, sql);
    if (!statement.getStatus().isOk())
        return lastStatus = statement.getStatus();

    while (statement.step())
        if (!statement.hasRow())
            return lastStatus = {};

    return lastStatus = statement.getStatus();
}

std::unique_ptr<SqliteStatement> SqliteConnection::prepare (const juce::String& sql)
{
    auto statement = std::make_unique<SqliteStatement> (db, sql);
    lastStatus = statement->getStatus();
    return statement;
}

std::optional<std::vector<juce::String>> SqliteConnection::listTables (const juce::String& sql)
{
    SqliteStatement statement (db, sql);
    if (!statement.getStatus().isOk())
    {
        lastStatus = statement.getStatus();
        return std::nullopt;
    }

    std::vector<juce::String> names;
    const auto columns = sqlite3_column_count (statement.getHandle());
    while (statement.step())
    {
        if (!statement.hasRow())
        {
            lastStatus = {};
            return names;
        }
        for (int c = 0; c < columns; ++c)
            names.push_back (statement.columnText (c));
    }
    lastStatus = statement.getStatus();
    return std::nullopt;
}

bool SqliteConnection::tableExists (const juce::String& name)
{
    SqliteStatement statement (db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?;");
    return statement.bindText (1, name) && statement.step() && statement.hasRow();
}

juce::String SqliteConnection::quoteIdentifier (const juce::String& name)
{
    return "\"" + name.replace ("\"", "\"\"") + "\"";
}

namespace
{
    // The columns of every block table and of the sorted tables.
    constexpr int kBlockColumns = 10;

    // Rows one insert statement writes at once (well inside SQLite's limit of bound values).
    constexpr size_t kRowsPerInsert = 64;

    // The sorted tables as the database has always stored them (the text a CREATE TABLE ... AS
    // SELECT from the merged table gives), so that their schema reads the same.
    juce::String createSortedTableSql (const char* name)
    {
        return juce::String ("CREATE TABLE ") + name + "(\n  ID INT,\n  name INT,\n  x REAL,\n  y REAL,\n  z REAL,\n  w TEXT,\n  p REAL,\n  q INT,\n  r REAL,\n  s INT\n)";
    }

    // One block row as the analysis writes it: whole numbers, reals, x as its text (its key beside it)
    // and w as text, both kept in the arena. Kept small: every megabyte held costs page faults.
    struct BlockRow
    {
        int64_t id;
        int64_t name;
        double xKey;
        double y;
        double z;
        double p;
        double r;
        int64_t q;
        int64_t s;
        uint32_t xOffset;
        uint32_t xLength;
        uint32_t wOffset;
        uint32_t wLength;

        double key (int column) const noexcept { return column == 0 ? xKey : (column == 1 ? y : z); }
    };

    // Anonymous memory in 2 MB pages where the system allows them; unmapped on destruction.
    class RowMemory
    {
    public:
        explicit RowMemory (size_t bytes)
            : size (roundUp (std::max<size_t> (bytes, 1)))
        {
            void* mapped = ::mmap (nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED)
                return;
            base = static_cast<char*> (mapped);
            aligned = reinterpret_cast<char*> (roundUp (reinterpret_cast<uintptr_t> (base)));
#ifdef MADV_HUGEPAGE
            ::madvise (aligned, size, MADV_HUGEPAGE);
#endif
        }

        ~RowMemory()
        {
            if (base != nullptr)
                ::munmap (base, size + kLargePage);
        }

        bool isValid() const noexcept
        {
            return base != nullptr;
        }
        char* data() const noexcept
        {
            return aligned;
        }

    private:
        static constexpr size_t kLargePage = size_t{2} << 20;
        static size_t roundUp (size_t value)
        {
            return (value + kLargePage - 1) & ~(kLargePage - 1);
        }

        size_t size;
        char* base = nullptr;
        char* aligned = nullptr;

        RowMemory (const RowMemory&) = delete;
        RowMemory& operator= (const RowMemory&) = delete;
    };

    // Where a held row's values are: column c of it runs from its start (c == 0) or the end of
    // column c - 1 to ends[c], in text.
    struct HeldRowText
    {
        const char* text;
        const uint32_t* ends;
        uint32_t start;

        std::pair<const char*, int> column (int c) const noexcept
        {
            const auto from = c == 0 ? start : ends[c - 1];
            return {text + from, static_cast<int> (ends[c] - from)};
        }
    };

} // namespace

bool SqliteConnection::shouldStop() const
{
    return stopCheck != nullptr && stopCheck();
}

SqliteStatus SqliteConnection::interrupted()
{
    return lastStatus = {SQLITE_INTERRUPT, "interrupted"};
}

SqliteStatus SqliteConnection::buildAllTables (bool hasWorking, const std::vector<HeldBlockRows>* held)
{
    auto status = execute ("BEGIN;");
    if (!status.isOk())
        return status;

    const auto fail = [this] (SqliteStatus failure)
    {
        execute ("ROLLBACK;");
        return lastStatus = failure;
    };

    std::vector<juce::String> names;
    if (hasWorking)
    {
        // Listed in the order of creation: the file table, then the block tables in analysis order.
        auto listed = listTables ("select name from working.sqlite_master where type = 'table';");
        if (!listed)
            return fail (lastStatus);
        names = std::move (*listed);
    }

    if (std::find (names.begin(), names.end(), "hashcodeTOfilename") != names.end())
    {
        // The file table as the working database has it, rows and row ids alike.
        status = execute ("CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);");
        if (status.isOk())
            status = execute ("insert into hashcodeTOfilename (rowid, hashcodeInt, hashcode, filename, fileURL) select rowid, hashcodeInt, hashcode, filename, fileURL from working.hashcodeTOfilename order by rowid;");
        if (!status.isOk())
            return fail (status);
    }

    names.erase (std::remove_if (names.begin(), names.end(), [] (const juce::String& name)
                                 { return name == "hashcodeTOfilename" || name == "AllTables"; }),
                 names.end());

    if (held != nullptr)
    {
        // Held rows stand for the block tables: both at once would have no one order.
        if (!names.empty())
            return fail ({SQLITE_ERROR, "the working database has block tables besides the rows held in memory"});
        status = writeSortedTablesInMemory (names, held);
        if (status.code == kSortInSql)
            status = {kHeldRowsUnusable, "held rows of other kinds of values than the analysis writes"};
    }
    // Sorted in memory when the rows fit the budget, by SQLite's own sorter (which spills to disk) otherwise.
    else if (sortInMemoryBudget > 0)
        status = writeSortedTablesInMemory (names, nullptr);
    else
        status = {kSortInSql, {}};
    if (status.code == kSortInSql)
        status = writeSortedTablesInSql (names);
    if (!status.isOk())
        return fail (status);

    // A working database without analysed files has no file table; its silence row is left out then.
    if (tableExists ("hashcodeTOfilename"))
    {
        status = execute ("insert into hashcodeTOfilename(hashcodeInt, hashcode, filename, fileURL) values (1111111, '11111111111111111111111111111111', 'silence', '');");
        if (!status.isOk())
            return fail (status);
    }

    status = execute ("COMMIT;");
    if (!status.isOk())
        return fail (status);
    return lastStatus = {};
}

SqliteStatus SqliteConnection::writeSortedTablesInSql (const std::vector<juce::String>& blockTables)
{
    auto status = execute ("create table AllTables (ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);");
    if (!status.isOk())
        return status;

    for (const auto& name : blockTables)
    {
        // Names come back from the file itself, so they are quoted, never trusted as SQL.
        status = execute ("insert into AllTables select * from working." + quoteIdentifier (name) + ";");
        if (!status.isOk())
            return status;
    }

    status = execute ("insert into AllTables(ID, name, x, y, z, w, p, q, r, s) values (0, 1111111,0,0,0,'',0, -1, 0, 0);");
    if (!status.isOk())
        return status;

    for (const auto* sql : {"create table AllTablesFAV as select * from AllTables order by x asc;",
                            "create table AllTablesSC as select * from AllTables order by y asc;",
                            "create table AllTablesSF as select * from AllTables order by z asc;",
                            "drop table AllTables;"})
    {
        status = execute (sql);
        if (!status.isOk())
            return status;
    }
    return lastStatus = {};
}

SqliteStatus SqliteConnection::writeSortedTablesInMemory (const std::vector<juce::String>& blockTables, const std::vector<HeldBlockRows>* held)
{
    // Counted first, so that the rows are held in blocks allocated once: growing them costs page faults.
    size_t expected = 1;
    if (held != nullptr)
        for (const auto& file : *held)
            expected += file.count;
    for (const auto& name : blockTables)
    {
        SqliteStatement count (db, "SELECT count(*) FROM working." + quoteIdentifier (name) + ";");
        if (!(count.getStatus().isOk() && count.step() && count.hasRow()))
            return lastStatus = count.getStatus().isOk() ? SqliteStatus{SQLITE_ERROR, "cannot count the rows of " + name} : count.getStatus();
        expected += static_cast<size_t> (count.columnInt64 (0));
    }
    // Held rows keep their text where it is; the caller bounds their memory.
    const size_t textBytesPerRow = held != nullptr ? sizeof (HeldRowText) : 64;
    if (held == nullptr && expected * (sizeof (BlockRow) + textBytesPerRow) > sortInMemoryBudget)
        return lastStatus = {kSortInSql, {}};

    // One mapping for the rows and their text, in large pages where the system gives them: every
    // page touched for the first time costs a fault, and this memory is all new.
    RowMemory memory (expected * (sizeof (BlockRow) + textBytesPerRow));
    if (!memory.isValid())
        return lastStatus = held != nullptr ? SqliteStatus{SQLITE_NOMEM, "out of memory"} : SqliteStatus{kSortInSql, {}};
    auto* heldText = reinterpret_cast<HeldRowText*> (memory.data() + expected * sizeof (BlockRow));
    auto* rowBase = reinterpret_cast<BlockRow*> (memory.data());
    char* textBase = memory.data() + expected * sizeof (BlockRow);
    size_t rowCount = 0;
    size_t textSize = 0;
    struct
    {
        BlockRow* base;
        size_t* count;
        size_t size() const { return *count; }
        void push_back (const BlockRow& row) { base[(*count)++] = row; }
        BlockRow& operator[] (size_t i) { return base[i]; }
    } rows{rowBase, &rowCount};
    struct
    {
        char* base;
        size_t* count;
        size_t size() const { return *count; }
        const char* data() const { return base; }
        void append (const char* text, size_t length)
        {
            std::memcpy (base + *count, text, length);
            *count += length;
        }
    } arena{textBase, &textSize};
    const auto addText = [&] (const unsigned char* text, int length, uint32_t& offset, uint32_t& size)
    {
        offset = static_cast<uint32_t> (arena.size());
        size = static_cast<uint32_t> (length);
        arena.append (reinterpret_cast<const char*> (text), static_cast<size_t> (length));
    };

    // Each block table read once, in the order the merged table took them. x is a number when its
    // text reads as one in full, as a REAL column would store it; a row of any other kind of value
    // is left to SQLite's own merge and sort.
    for (const auto& name : blockTables)
    {
        SqliteStatement read (db, "WITH b(c0, c1, c2, c3, c4, c5, c6, c7, c8, c9) AS (SELECT * FROM working." + quoteIdentifier (name) + ") " + "SELECT c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c2 = CAST(c2 AS NUMERIC), CAST(c2 AS REAL) FROM b;");
        if (!read.getStatus().isOk())
            return lastStatus = read.getStatus();

        auto* statement = read.getHandle();
        while (read.step() && read.hasRow())
        {
            if ((rows.size() & 1023) == 1023 && shouldStop())
                return interrupted();

            static constexpr int expectedTypes[] = {SQLITE_INTEGER, SQLITE_INTEGER, SQLITE_TEXT, SQLITE_FLOAT, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_FLOAT, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_INTEGER};
            for (int c = 0; c < kBlockColumns; ++c)
                if (sqlite3_column_type (statement, c) != expectedTypes[c])
                    return lastStatus = {kSortInSql, {}};
            if (sqlite3_column_int (statement, kBlockColumns) != 1 || rows.size() >= expected - 1
                || arena.size() + static_cast<size_t> (sqlite3_column_bytes (statement, 2) + sqlite3_column_bytes (statement, 5)) > expected * textBytesPerRow)
                return lastStatus = {kSortInSql, {}};

            BlockRow row{};
            row.id = sqlite3_column_int64 (statement, 0);
            row.name = sqlite3_column_int64 (statement, 1);
            row.xKey = sqlite3_column_double (statement, kBlockColumns + 1);
            row.y = sqlite3_column_double (statement, 3);
            row.z = sqlite3_column_double (statement, 4);
            row.p = sqlite3_column_double (statement, 6);
            row.q = sqlite3_column_int64 (statement, 7);
            row.r = sqlite3_column_double (statement, 8);
            row.s = sqlite3_column_int64 (statement, 9);
            addText (sqlite3_column_text (statement, 2), sqlite3_column_bytes (statement, 2), row.xOffset, row.xLength);
            addText (sqlite3_column_text (statement, 5), sqlite3_column_bytes (statement, 5), row.wOffset, row.wLength);
            rows.push_back (row);
        }
        if (!read.getStatus().isOk())
            return lastStatus = read.getStatus();
    }

    // Held rows in the order their tables would have been merged: their values stay text, bound
    // as such, so each column converts them exactly as it converted the block tables' values.
    if (held != nullptr)
    {
        for (const auto& file : *held)
        {
            for (size_t i = 0; i < file.count; ++i)
            {
                if ((rows.size() & 1023) == 1023 && shouldStop())
                    return interrupted();

                const HeldRowText text{file.text, file.textEnds + i * HeldBlockRows::textColumns, i == 0 ? 0 : file.textEnds[i * HeldBlockRows::textColumns - 1]};
                BlockRow row{};
                row.id = file.blockStarts[i];
                row.name = file.fileId;
                if (file.keys != nullptr)
                {
                    row.xKey = file.keys[3 * i];
                    row.y = file.keys[3 * i + 1];
                    row.z = file.keys[3 * i + 2];
                }
                else
                {
                    const auto decimal = [&] (int c, double& value)
                    {
                        const auto [from, length] = text.column (c);
                        return readPlainDecimal (from, length, value);
                    };
                    const auto whole = [&] (int c)
                    {
                        const auto [from, length] = text.column (c);
                        return isPlainWholeNumber (from, length);
                    };
                    double unused = 0.0;
                    if (!(decimal (0, row.xKey) && decimal (1, row.y) && decimal (2, row.z) && decimal (4, unused) && whole (5) && decimal (6, unused) && whole (7)))
                        return lastStatus = {kSortInSql, {}};
                }
                // q and s are plain whole numbers (checked with the keys): as integers they are
                // stored exactly as their INT columns store the text, without reading it per table.
                const auto wholeValue = [&] (int c)
                {
                    const auto [from, length] = text.column (c);
                    const auto negative = from[0] == '-';
                    int64_t value = 0;
                    for (auto digit = from + (negative ? 1 : 0); digit < from + length; ++digit)
                        value = value * 10 + (*digit - '0');
                    return negative ? -value : value;
                };
                row.q = wholeValue (5);
                row.s = wholeValue (7);
                heldText[rows.size()] = text;
                rows.push_back (row);
            }
        }
    }

    // The silence entry comes last, as it always has; its x, y and z are 0 as REAL columns hold it.
    const auto silence = rows.size();
    rows.push_back ({0, 1111111, 0.0, 0.0, 0.0, 0.0, 0.0, -1, 0, 0, 0, 0, 0});

    // The three orders are sorted side by side: small beside the rows, and the sorts need no lock.
    // Equal keys keep the merged table's order, as SQLite's sort does.
    std::vector<uint32_t> orders[3];
    for (auto& order : orders)
        order.resize (rows.size());
    const auto sortBy = [&orders, base = rows.base] (int k)
    {
        auto& order = orders[k];
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort (order.begin(), order.end(), [&] (uint32_t a, uint32_t b)
                          { return base[a].key (k) < base[b].key (k); });
    };
    {
        std::vector<std::thread> sorters;
        try
        {
            for (int k = 1; k < 3; ++k)
                sorters.emplace_back (sortBy, k);
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the rest is sorted here.
        }
        sortBy (0);
        for (auto& sorter : sorters)
            sorter.join();
        for (auto k = static_cast<int> (sorters.size()) + 1; k < 3; ++k)
            sortBy (k);
    }

    const char* tables[] = {"AllTablesFAV", "AllTablesSC", "AllTablesSF"};
    for (int k = 0; k < 3; ++k)
    {
        auto status = execute (createSortedTableSql (tables[k]) + ";");
        if (!status.isOk())
            return status;
        const auto& order = orders[k];

        // Many rows per statement: a statement's own cost is shared by all of them.
        const auto insertSql = [&] (size_t rowsPerStatement)
        {
            juce::String sql = juce::String ("INSERT INTO ") + tables[k] + " (ID, name, x, y, z, w, p, q, r, s) VALUES ";
            for (size_t r = 0; r < rowsPerStatement; ++r)
                sql << (r > 0 ? ",(?,?,?,?,?,?,?,?,?,?)" : "(?,?,?,?,?,?,?,?,?,?)");
            return sql + ";";
        };
        SqliteStatement insertMany (db, insertSql (kRowsPerInsert));
        SqliteStatement insertOne (db, insertSql (1));
        if (!insertMany.getStatus().isOk())
            return lastStatus = insertMany.getStatus();
        if (!insertOne.getStatus().isOk())
            return lastStatus = insertOne.getStatus();

        for (size_t i = 0; i < order.size();)
        {
            if (shouldStop())
                return interrupted();
            auto& insert = order.size() - i >= kRowsPerInsert ? insertMany : insertOne;
            const auto count = &insert == &insertMany ? kRowsPerInsert : size_t{1};
            auto* statement = insert.getHandle();
            for (size_t n = 0; n < count; ++n, ++i)
            {
                const auto& row = rows[order[i]];
                const auto at = static_cast<int> (n) * kBlockColumns;
                auto ok = sqlite3_bind_int64 (statement, at + 1, row.id) == SQLITE_OK
                          && sqlite3_bind_int64 (statement, at + 2, row.name) == SQLITE_OK;
                if (held != nullptr && order[i] != silence)
                {
                    // x, y, z, w, p and r as the text the analysis wrote, q and s as their integers.
                    const auto& text = heldText[order[i]];
                    for (int c = 0; c < HeldBlockRows::textColumns && ok; ++c)
                    {
                        const auto [value, length] = text.column (c);
                        ok = c == 5 || c == 7 ? sqlite3_bind_int64 (statement, at + 3 + c, c == 5 ? row.q : row.s) == SQLITE_OK
                                              : sqlite3_bind_text (statement, at + 3 + c, value, length, SQLITE_STATIC) == SQLITE_OK;
                    }
                }
                else
                {
                    ok = ok && sqlite3_bind_double (statement, at + 4, row.y) == SQLITE_OK
                         && sqlite3_bind_double (statement, at + 5, row.z) == SQLITE_OK
                         && sqlite3_bind_double (statement, at + 7, row.p) == SQLITE_OK
                         && sqlite3_bind_int64 (statement, at + 8, row.q) == SQLITE_OK
                         && sqlite3_bind_double (statement, at + 9, row.r) == SQLITE_OK
                         && sqlite3_bind_int64 (statement, at + 10, row.s) == SQLITE_OK;
                    if (order[i] == silence)
                    {
                        // Written as the literals it always was: whole-number zeros and an empty w.
                        ok = ok && sqlite3_bind_int64 (statement, at + 3, 0) == SQLITE_OK && sqlite3_bind_int64 (statement, at + 4, 0) == SQLITE_OK
                             && sqlite3_bind_int64 (statement, at + 5, 0) == SQLITE_OK && sqlite3_bind_text (statement, at + 6, "", 0, SQLITE_STATIC) == SQLITE_OK
                             && sqlite3_bind_int64 (statement, at + 7, 0) == SQLITE_OK && sqlite3_bind_int64 (statement, at + 9, 0) == SQLITE_OK;
                    }
                    else
                    {
                        // x goes in as its text, so that the column converts it as it always has.
                        ok = ok && sqlite3_bind_text (statement, at + 3, arena.data() + row.xOffset, static_cast<int> (row.xLength), SQLITE_STATIC) == SQLITE_OK
                             && sqlite3_bind_text (statement, at + 6, arena.data() + row.wOffset, static_cast<int> (row.wLength), SQLITE_STATIC) == SQLITE_OK;
                    }
                }
                if (!ok)
                    return lastStatus = {sqlite3_extended_errcode (db), juce::String (juce::CharPointer_UTF8 (sqlite3_errmsg (db)))};
            }
            if (!(insert.step() && insert.reset()))
                return lastStatus = insert.getStatus();
        }
    }
    sortedInMemory = true;
    return lastStatus = {};
}

SqliteStatus SqliteConnection::buildLibraryDatabase (const juce::File& working, const juce::File& target)
{
    return buildLibraryDatabase (working, target, nullptr);
}

SqliteStatus SqliteConnection::buildLibraryDatabase (const juce::File& working, const juce::File& target, const std::vector<HeldBlockRows>& held)
{
    return buildLibraryDatabase (working, target, &held);
}

SqliteStatus SqliteConnection::buildLibraryDatabase (const juce::File& working, const juce::File& target, const std::vector<HeldBlockRows>* held)
{
    sortedInMemory = false;
    // Written fresh, not as a copy of the working database whose block tables are then dropped:
    // the same tables and rows, without copying the file and without the dropped tables' pages.
    if ((target.exists() || target.isSymbolicLink()) && !target.deleteFile())
        return lastStatus = {SQLITE_CANTOPEN, "cannot replace " + target.getFullPathName()};

    auto status = open (target);
    // A brand-new file needs no journal on disk; the commit still syncs it.
    if (status.isOk())
        status = execute ("PRAGMA journal_mode = MEMORY;");

    const auto hasWorking = working.existsAsFile();
    if (status.isOk() && hasWorking)
    {
        // Attached by a bound name, so no path can change what the statement does.
        auto attach = prepare ("ATTACH DATABASE ? AS working;");
        status = attach->getStatus();
        if (status.isOk() && !(attach->bindText (1, working.getFullPathName()) && attach->step()))
            status = attach->getStatus();
    }

    if (status.isOk())
        status = buildAllTables (hasWorking, held);
    close();
    return lastStatus = status;
}
} // namespace corpusmaker
