#include "SqliteConnection.h"

#include "CheckedFileWrite.h"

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

SqliteStatus SqliteConnection::dropAllTables()
{
    return execute ("drop table AllTables;");
}

SqliteStatus SqliteConnection::buildAllTables()
{
    auto status = execute ("BEGIN;");
    if (!status.isOk())
        return status;

    const auto fail = [this] (SqliteStatus failure)
    {
        execute ("ROLLBACK;");
        return lastStatus = failure;
    };

    status = execute ("create table AllTables (ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);");
    if (!status.isOk())
        return fail (status);

    const auto names = listTables ("select name from (select * from sqlite_master union all select * from sqlite_temp_master) where type = 'table';");
    if (!names)
        return fail (lastStatus);

    for (const auto& name : *names)
    {
        if (name == "hashcodeTOfilename" || name == "AllTables")
            continue;

        // Names come back from the file itself, so they are quoted, never trusted as SQL.
        const auto table = quoteIdentifier (name);
        status = execute ("insert into AllTables select * from " + table + ";");
        if (status.isOk())
            status = execute ("drop table " + table + ";");
        if (!status.isOk())
            return fail (status);
    }

    status = execute ("insert into AllTables(ID, name, x, y, z, w, p, q, r, s) values (0, 1111111,0,0,0,'',0, -1, 0, 0);");
    if (!status.isOk())
        return fail (status);

    // A working database without analysed files has no file table; its silence row is left out then.
    if (tableExists ("hashcodeTOfilename"))
    {
        status = execute ("insert into hashcodeTOfilename(hashcodeInt, hashcode, filename, fileURL) values (1111111, '11111111111111111111111111111111', 'silence', '');");
        if (!status.isOk())
            return fail (status);
    }

    for (const auto* sql : {"create table AllTablesFAV as select * from AllTables order by x asc;",
                            "create table AllTablesSC as select * from AllTables order by y asc;",
                            "create table AllTablesSF as select * from AllTables order by z asc;"})
    {
        status = execute (sql);
        if (!status.isOk())
            return fail (status);
    }

    status = dropAllTables();
    if (!status.isOk())
        return fail (status);

    status = execute ("COMMIT;");
    if (!status.isOk())
        return fail (status);
    return lastStatus = {};
}

SqliteStatus SqliteConnection::copyAndBuild (const juce::File& source, const juce::File& target)
{
    if (source != target && source.existsAsFile())
    {
        if (target.exists() && !target.deleteFile())
            return lastStatus = {SQLITE_CANTOPEN, "cannot replace " + target.getFullPathName()};
        // Every write of the copy is checked: a short copy would open as a damaged database.
        if (const auto copied = CheckedFileWrite::copyFile (source, target, stopCheck); !copied.ok)
        {
            target.deleteFile();
            return lastStatus = {copied.stopped ? SQLITE_INTERRUPT : copied.diskFull ? SQLITE_FULL
                                                                                     : SQLITE_CANTOPEN,
                                 copied.error};
        }
    }

    auto status = open (target);
    if (status.isOk())
        status = buildAllTables();
    close();
    return lastStatus = status;
}
} // namespace corpusmaker
