#include "SqliteConnection.h"

#include "BuildHold.h"
#include "SortedBlockRows.h"
#include "SortedTableChunks.h"

#include <algorithm>
#include <limits>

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
    std::vector<juce::String> names;
    if (hasWorking)
    {
        // Listed in the order of creation: the file table, then the block tables in analysis order.
        auto listed = listTables ("select name from working.sqlite_master where type = 'table';");
        if (!listed)
            return lastStatus;
        names = std::move (*listed);
    }
    const auto hasFileTable = std::find (names.begin(), names.end(), "hashcodeTOfilename") != names.end();
    names.erase (std::remove_if (names.begin(), names.end(), [] (const juce::String& name)
                                 { return name == "hashcodeTOfilename" || name == "AllTables"; }),
                 names.end());

    // Held rows stand for the block tables: both at once would have no one order.
    if (held != nullptr && !names.empty())
        return lastStatus = {SQLITE_ERROR, "the working database has block tables besides the rows held in memory"};

    // Sorted in memory when the rows fit the budget, by SQLite's own sorter (which spills to disk) otherwise.
    SortedBlockRows sorted;
    auto gathered = SqliteStatus{SortedBlockRows::kSortInSql, {}};
    if (held != nullptr || sortInMemoryBudget > 0)
        gathered = sorted.gather (db, names, held, held != nullptr ? std::numeric_limits<size_t>::max() : sortInMemoryBudget, threadCount, stopCheck);
    if (held != nullptr && gathered.code == SortedBlockRows::kSortInSql)
        return lastStatus = {kHeldRowsUnusable, "held rows of other kinds of values than the analysis writes"};
    if (gathered.code == SQLITE_INTERRUPT)
        return interrupted();
    if (!gathered.isOk() && gathered.code != SortedBlockRows::kSortInSql)
        return lastStatus = gathered;
    const auto inMemory = gathered.isOk();

    std::unique_ptr<SortedTableChunks> chunks;
    if (inMemory)
    {
        sorted.sort (threadCount);
        // The rows' records are made on several threads, in parts the transaction copies whole;
        // small tables are quicker written at once.
        const auto partsPerTable = std::min ((threadCount + 1) / 3, SortedTableChunks::maxPartsPerTable (db, hasWorking));
        if (threadCount > 2 && partsPerTable > 0 && sorted.size() >= kRowsWorthParts)
        {
            const auto inMemoryParts = sorted.size() * 3 * SortedTableChunks::bytesPerRowInMemory <= partsInMemoryBudget;
            chunks = std::make_unique<SortedTableChunks> (sorted, partsPerTable, databaseFolder, inMemoryParts, stopCheck);
            if (chunks->attachTo (db).isOk())
            {
                chunks->start (threadCount - 1);
            }
            else
            {
                // Written at once after all.
                chunks->detachFrom (db);
                chunks.reset();
            }
        }
    }

    const auto fail = [this, &chunks] (SqliteStatus failure)
    {
        execute ("ROLLBACK;");
        if (chunks != nullptr)
        {
            chunks->detachFrom (db);
            chunks.reset();
        }
        return lastStatus = failure;
    };

    auto status = execute ("BEGIN;");
    if (!status.isOk())
        return fail (status);

    if (hasFileTable)
    {
        // The file table as the working database has it, rows and row ids alike.
        status = execute ("CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);");
        if (status.isOk())
            status = execute ("insert into hashcodeTOfilename (rowid, hashcodeInt, hashcode, filename, fileURL) select rowid, hashcodeInt, hashcode, filename, fileURL from working.hashcodeTOfilename order by rowid;");
        if (!status.isOk())
            return fail (status);
    }

    BuildHold::reach (BuildHold::Moment::writingDatabase, stopCheck);
    status = inMemory ? writeSortedTables (sorted, chunks.get()) : writeSortedTablesInSql (names);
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
    if (chunks != nullptr)
        chunks->detachFrom (db);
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

SqliteStatus SqliteConnection::writeSortedTables (const SortedBlockRows& sorted, SortedTableChunks* chunks)
{
    for (int k = 0; k < 3; ++k)
    {
        const juce::String table (SortedBlockRows::tableNames[k]);
        auto status = execute (SortedBlockRows::createTableSql (table) + ";");
        if (!status.isOk())
            return status;

        if (chunks == nullptr)
        {
            status = sorted.insert (db, table, k, 0, sorted.size(), stopCheck);
            if (status.code == SQLITE_INTERRUPT)
                return interrupted();
            if (!status.isOk())
                return lastStatus = status;
            continue;
        }

        for (int part = 0; part < chunks->getPartsPerTable(); ++part)
        {
            status = chunks->waitFor (k, part, db);
            if ((status.code & 0xff) == SQLITE_INTERRUPT)
                return interrupted();
            if (!status.isOk())
            {
                // The part outgrew its memory, or could not be made: its rows are written here,
                // appended as the copy would have appended them.
                const auto [from, to] = chunks->getRange (k, part);
                status = sorted.insert (db, table, k, from, to, stopCheck);
                if (status.code == SQLITE_INTERRUPT)
                    return interrupted();
                if (!status.isOk())
                    return lastStatus = status;
                continue;
            }
            // "SELECT *" of a table with the same columns: SQLite copies the records as they are.
            status = execute ("INSERT INTO " + table + " SELECT * FROM " + SortedTableChunks::schemaName (k, part) + "." + SortedTableChunks::partTable + ";");
            if (!status.isOk())
                return status;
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

    databaseFolder = target.getParentDirectory();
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
