#include "SqliteConnection.h"

#include <algorithm>
#include <cstring>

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
    const auto rc = sqlite3_open_v2 (path.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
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

    // The sorted tables as the database has always stored them (the text a CREATE TABLE ... AS
    // SELECT from the merged table gives), so that their schema reads the same.
    juce::String createSortedTableSql (const char* name)
    {
        return juce::String ("CREATE TABLE ") + name + "(\n  ID INT,\n  name INT,\n  x REAL,\n  y REAL,\n  z REAL,\n  w TEXT,\n  p REAL,\n  q INT,\n  r REAL,\n  s INT\n)";
    }

    // One value of a block row as the working database holds it; text and blobs live in the arena.
    struct StoredValue
    {
        union
        {
            int64_t integer;
            double real;
            struct
            {
                uint32_t offset;
                uint32_t length;
            } bytes;
        };
        int type = SQLITE_NULL;
    };

    // Every block row of a working database, with the sort keys of x, y and z as the merged table's
    // REAL columns would hold them; rows keep the order the merged table would have given them.
    struct BlockRows
    {
        static constexpr int keyColumns = 3;

        std::vector<StoredValue> values; // kBlockColumns per row
        std::vector<StoredValue> keys;   // keyColumns per row
        std::vector<char> arena;
        size_t rowCount = 0;

        size_t bytesUsed() const noexcept { return (values.capacity() + keys.capacity()) * sizeof (StoredValue) + arena.capacity(); }

        StoredValue store (sqlite3_stmt* statement, int column)
        {
            StoredValue value;
            value.type = sqlite3_column_type (statement, column);
            switch (value.type)
            {
                case SQLITE_INTEGER:
                    value.integer = sqlite3_column_int64 (statement, column);
                    break;
                case SQLITE_FLOAT:
                    value.real = sqlite3_column_double (statement, column);
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB:
                {
                    const auto* data = value.type == SQLITE_TEXT ? static_cast<const void*> (sqlite3_column_text (statement, column)) : sqlite3_column_blob (statement, column);
                    const auto length = static_cast<size_t> (sqlite3_column_bytes (statement, column));
                    value.bytes = {static_cast<uint32_t> (arena.size()), static_cast<uint32_t> (length)};
                    if (length > 0)
                        arena.insert (arena.end(), static_cast<const char*> (data), static_cast<const char*> (data) + length);
                    break;
                }
                default:
                    value.type = SQLITE_NULL;
                    value.integer = 0;
                    break;
            }
            return value;
        }

        static StoredValue integer (int64_t number)
        {
            StoredValue value;
            value.type = SQLITE_INTEGER;
            value.integer = number;
            return value;
        }

        static StoredValue real (double number)
        {
            StoredValue value;
            value.type = SQLITE_FLOAT;
            value.real = number;
            return value;
        }

        StoredValue emptyText()
        {
            StoredValue value;
            value.type = SQLITE_TEXT;
            value.bytes = {static_cast<uint32_t> (arena.size()), 0};
            return value;
        }

        // SQLite's order of values: NULL, then numbers by value, then text and blobs bytewise.
        int compare (const StoredValue& a, const StoredValue& b) const
        {
            const auto rank = [] (int type)
            {
                switch (type)
                {
                    case SQLITE_NULL:
                        return 0;
                    case SQLITE_INTEGER:
                    case SQLITE_FLOAT:
                        return 1;
                    case SQLITE_TEXT:
                        return 2;
                    default:
                        return 3;
                }
            };
            const auto rankA = rank (a.type);
            const auto rankB = rank (b.type);
            if (rankA != rankB)
                return rankA < rankB ? -1 : 1;
            if (rankA == 0)
                return 0;
            if (rankA == 1)
            {
                if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
                    return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
                const auto numberA = a.type == SQLITE_INTEGER ? static_cast<long double> (a.integer) : static_cast<long double> (a.real);
                const auto numberB = b.type == SQLITE_INTEGER ? static_cast<long double> (b.integer) : static_cast<long double> (b.real);
                return numberA < numberB ? -1 : (numberA > numberB ? 1 : 0);
            }
            const auto common = std::min (a.bytes.length, b.bytes.length);
            const auto bytes = common > 0 ? std::memcmp (arena.data() + a.bytes.offset, arena.data() + b.bytes.offset, common) : 0;
            if (bytes != 0)
                return bytes < 0 ? -1 : 1;
            return a.bytes.length < b.bytes.length ? -1 : (a.bytes.length > b.bytes.length ? 1 : 0);
        }

        bool bind (sqlite3_stmt* statement, int index, const StoredValue& value) const
        {
            switch (value.type)
            {
                case SQLITE_INTEGER:
                    return sqlite3_bind_int64 (statement, index, value.integer) == SQLITE_OK;
                case SQLITE_FLOAT:
                    return sqlite3_bind_double (statement, index, value.real) == SQLITE_OK;
                case SQLITE_TEXT:
                    return sqlite3_bind_text (statement, index, arena.data() + value.bytes.offset, static_cast<int> (value.bytes.length), SQLITE_STATIC) == SQLITE_OK;
                case SQLITE_BLOB:
                    return sqlite3_bind_blob (statement, index, arena.data() + value.bytes.offset, static_cast<int> (value.bytes.length), SQLITE_STATIC) == SQLITE_OK;
                default:
                    return sqlite3_bind_null (statement, index) == SQLITE_OK;
            }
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

SqliteStatus SqliteConnection::buildAllTables (bool hasWorking)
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

    // Sorted in memory when the rows fit the budget, by SQLite's own sorter (which spills to disk) otherwise.
    status = sortInMemoryBudget > 0 ? writeSortedTablesInMemory (names) : SqliteStatus{SQLITE_TOOBIG, {}};
    if ((status.code & 0xff) == SQLITE_TOOBIG)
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

SqliteStatus SqliteConnection::writeSortedTablesInMemory (const std::vector<juce::String>& blockTables)
{
    BlockRows rows;

    // Each block table read once, in the order the merged table took them. The keys are x, y and z as a
    // REAL column stores them: a number when the text reads as one in full, the value itself otherwise.
    const auto key = [] (const char* column)
    {
        return juce::String ("CASE WHEN ") + column + " = CAST(" + column + " AS NUMERIC) THEN CAST(" + column + " AS REAL) ELSE " + column + " END";
    };
    const auto keyColumns = key ("c2") + ", " + key ("c3") + ", " + key ("c4");
    for (const auto& name : blockTables)
    {
        SqliteStatement read (db, "WITH r(c0, c1, c2, c3, c4, c5, c6, c7, c8, c9) AS (SELECT * FROM working." + quoteIdentifier (name) + ") " + "SELECT c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, " + keyColumns + " FROM r;");
        if (!read.getStatus().isOk())
            return lastStatus = read.getStatus();

        auto* statement = read.getHandle();
        while (read.step() && read.hasRow())
        {
            if ((rows.rowCount & 1023) == 1023)
            {
                if (shouldStop())
                    return interrupted();
                if (rows.bytesUsed() > sortInMemoryBudget)
                    return lastStatus = {SQLITE_TOOBIG, {}};
            }
            for (int c = 0; c < kBlockColumns; ++c)
                rows.values.push_back (rows.store (statement, c));
            for (int k = 0; k < BlockRows::keyColumns; ++k)
                rows.keys.push_back (rows.store (statement, kBlockColumns + k));
            ++rows.rowCount;
        }
        if (!read.getStatus().isOk())
            return lastStatus = read.getStatus();
    }

    // The silence entry comes last, as it always has.
    for (const auto& value : {BlockRows::integer (0), BlockRows::integer (1111111), BlockRows::integer (0), BlockRows::integer (0), BlockRows::integer (0), rows.emptyText(), BlockRows::integer (0), BlockRows::integer (-1), BlockRows::integer (0), BlockRows::integer (0)})
        rows.values.push_back (value);
    for (int k = 0; k < BlockRows::keyColumns; ++k)
        rows.keys.push_back (BlockRows::real (0.0));
    ++rows.rowCount;

    std::vector<uint32_t> order (rows.rowCount);
    const char* tables[] = {"AllTablesFAV", "AllTablesSC", "AllTablesSF"};
    for (int k = 0; k < BlockRows::keyColumns; ++k)
    {
        auto status = execute (createSortedTableSql (tables[k]) + ";");
        if (!status.isOk())
            return status;

        // Equal keys keep the merged table's order, as SQLite's sort does.
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort (order.begin(), order.end(), [&] (uint32_t a, uint32_t b)
                          { return rows.compare (rows.keys[a * BlockRows::keyColumns + static_cast<size_t> (k)], rows.keys[b * BlockRows::keyColumns + static_cast<size_t> (k)]) < 0; });

        SqliteStatement insert (db, juce::String ("INSERT INTO ") + tables[k] + " (ID, name, x, y, z, w, p, q, r, s) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
        if (!insert.getStatus().isOk())
            return lastStatus = insert.getStatus();
        auto* statement = insert.getHandle();
        for (size_t i = 0; i < order.size(); ++i)
        {
            if ((i & 1023) == 1023 && shouldStop())
                return interrupted();
            const auto* row = rows.values.data() + static_cast<size_t> (order[i]) * kBlockColumns;
            for (int c = 0; c < kBlockColumns; ++c)
                if (!rows.bind (statement, c + 1, row[c]))
                    return lastStatus = {sqlite3_extended_errcode (db), juce::String (juce::CharPointer_UTF8 (sqlite3_errmsg (db)))};
            if (!(insert.step() && insert.reset()))
                return lastStatus = insert.getStatus();
        }
    }
    return lastStatus = {};
}

SqliteStatus SqliteConnection::buildLibraryDatabase (const juce::File& working, const juce::File& target)
{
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
        status = buildAllTables (hasWorking);
    close();
    return lastStatus = status;
}
} // namespace corpusmaker
