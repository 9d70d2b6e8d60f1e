/*
 * Runs one SQL statement on a connection it borrows and never closes. A caller binds values, calls
 * step() for each row, reads the columns while a row is current, and calls reset() before binding
 * again. If preparing failed, binding, stepping and resetting return false and leave the
 * constructor's error in status.
 */
#include "SqliteStatement.h"

#include <sqlite3.h>

namespace corpusmaker
{
SqliteStatement::SqliteStatement (sqlite3* connection, const juce::String& sql)
    : db (connection)
{
    if (db == nullptr)
    {
        status = {SQLITE_MISUSE, "no open database"};
        return;
    }

    const auto text = sql.toUTF8();
    // SQL holding only blanks or comments prepares with SQLITE_OK but leaves handle null, hence
    // the second test below.
    const auto rc = sqlite3_prepare_v2 (db, text.getAddress(), -1, &handle, nullptr);
    if (rc != SQLITE_OK)
        fail (rc);
    else if (handle == nullptr)
        status = {SQLITE_MISUSE, "empty statement"};
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize (handle);
}

SqliteStatus SqliteStatement::fail (int code)
{
    // The message is copied at once, because SQLite may overwrite its buffer on the next call on
    // the connection.
    status = {code, db != nullptr ? juce::String (juce::CharPointer_UTF8 (sqlite3_errmsg (db))) : juce::String ("no database")};
    return status;
}

bool SqliteStatement::bindText (int index, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes() counts the terminating zero, which must not become part of the value: "abc"
    // gives 4 and binds 3 bytes.
    return bindText (index, utf8.getAddress(), static_cast<int> (utf8.sizeInBytes() - 1));
}

bool SqliteStatement::bindText (int index, const char* utf8, int numBytes)
{
    if (handle == nullptr)
        return false;
    const auto rc = sqlite3_bind_text (handle, index, utf8, numBytes, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        return fail (rc).isOk();
    return true;
}

bool SqliteStatement::bindStaticText (int index, const char* utf8, int numBytes)
{
    if (handle == nullptr)
        return false;
    const auto rc = sqlite3_bind_text (handle, index, utf8, numBytes, SQLITE_STATIC);
    if (rc != SQLITE_OK)
        return fail (rc).isOk();
    return true;
}

bool SqliteStatement::bindInt64 (int index, int64_t value)
{
    if (handle == nullptr)
        return false;
    const auto rc = sqlite3_bind_int64 (handle, index, static_cast<sqlite3_int64> (value));
    if (rc != SQLITE_OK)
        return fail (rc).isOk();
    return true;
}

bool SqliteStatement::step()
{
    if (handle == nullptr)
        return false;
    const auto rc = sqlite3_step (handle);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
    {
        status = {rc, {}};
        return true;
    }
    // The extended code names the cause (a disk-full write, a busy lock) better than the primary one.
    fail (sqlite3_extended_errcode (db));
    // Should the connection hold no error, the step's own code keeps isOk() from reporting
    // success.
    if (status.isOk())
        status.code = rc;
    return false;
}

bool SqliteStatement::reset()
{
    if (handle == nullptr)
        return false;
    // After a failed step, sqlite3_reset returns that step's error again, so false here need not
    // mean a new failure.
    const auto rc = sqlite3_reset (handle);
    if (rc != SQLITE_OK)
        return fail (rc).isOk();
    status = {};
    return true;
}

juce::String SqliteStatement::columnText (int index) const
{
    const auto* text = sqlite3_column_text (handle, index);
    return text != nullptr ? juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (text))) : juce::String();
}

int64_t SqliteStatement::columnInt64 (int index) const
{
    return static_cast<int64_t> (sqlite3_column_int64 (handle, index));
}
} // namespace corpusmaker
