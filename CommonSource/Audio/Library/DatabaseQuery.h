#pragma once

#include "ReadOnlyDatabase.h"

#include <cstdint>

struct sqlite3_stmt;

namespace sonaplex::audio
{
/** One prepared statement on a ReadOnlyDatabase, finalised on destruction; values are always bound. */
class DatabaseQuery
{
public:
    /** Prepares sql (one statement); check isPrepared(). */
    DatabaseQuery (const ReadOnlyDatabase& database, const char* sql);
    ~DatabaseQuery();

    /** True when preparing succeeded. */
    bool isPrepared() const noexcept { return handle != nullptr; }

    /** True after a failed prepare or step. */
    bool hasFailed() const noexcept { return failed; }

    /** SQLite's message for the last failure. */
    const juce::String& getError() const noexcept { return error; }

    /** Binds a 64-bit integer to the 1-based parameter index. */
    bool bindInt64 (int index, int64_t value);

    /** Binds UTF-8 text (copied) to the 1-based parameter index. */
    bool bindText (int index, const juce::String& text);

    /** Steps once: true for a row; false when done or failed (see hasFailed). */
    bool next();

    /** Makes the statement ready to run again with new bindings. */
    void reset();

    /** SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL of a column of the current row. */
    int getType (int column) const noexcept;

    /** True when the column of the current row is NULL. */
    bool isNull (int column) const noexcept;

    /** The column as an integer (SQLite's conversion; 0 for NULL). */
    int64_t getInt64 (int column) const noexcept;

    /** The column as a 32-bit integer into out; false, out untouched, for NULL or a value
        outside its range. */
    bool readInt32 (int column, int32_t& out) const noexcept;

    /** The column as a double (SQLite's conversion; 0 for NULL). */
    double getDouble (int column) const noexcept;

    /** The column's UTF-8 text (empty for NULL). */
    juce::String getText (int column) const;

private:
    bool fail();

    sqlite3_stmt* handle = nullptr;
    sqlite3* db = nullptr;
    bool failed = false;
    juce::String error;

    DatabaseQuery (const DatabaseQuery&) = delete;
    DatabaseQuery& operator= (const DatabaseQuery&) = delete;
};
} // namespace sonaplex::audio
