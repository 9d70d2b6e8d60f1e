#pragma once

#include "SqliteStatus.h"

#include <cstdint>

namespace corpusmaker
{
/** One prepared statement; values are bound, never spliced into the SQL text. Finalised on destruction. */
class SqliteStatement
{
public:
    /** Prepares the first statement of sql on the connection; check getStatus(). */
    SqliteStatement (sqlite3* connection, const juce::String& sql);
    ~SqliteStatement();

    /** The outcome of preparing or of the last call. */
    const SqliteStatus& getStatus() const noexcept { return status; }

    /** Binds UTF-8 text to the 1-based parameter index. */
    bool bindText (int index, const juce::String& text);

    /** Binds UTF-8 text given as bytes (a copy is taken). */
    bool bindText (int index, const char* utf8, int numBytes);

    /** Binds UTF-8 bytes that the caller keeps unchanged until the next step or reset (no copy). */
    bool bindStaticText (int index, const char* utf8, int numBytes);

    /** Binds a 64-bit integer. */
    bool bindInt64 (int index, int64_t value);

    /** Runs the statement once; true for a row or done. */
    bool step();

    /** True when the last step produced a row. */
    bool hasRow() const noexcept { return status.code == SQLITE_ROW; }

    /** Resets the statement for another run; the bindings stay. */
    bool reset();

    /** The text of column index of the current row (empty for NULL). */
    juce::String columnText (int index) const;

    /** The integer value of column index of the current row. */
    int64_t columnInt64 (int index) const;

    /** The raw handle; null when preparing failed. */
    sqlite3_stmt* getHandle() const noexcept { return handle; }

private:
    SqliteStatus fail (int code);

    sqlite3* db = nullptr;
    sqlite3_stmt* handle = nullptr;
    SqliteStatus status;

    SqliteStatement (const SqliteStatement&) = delete;
    SqliteStatement& operator= (const SqliteStatement&) = delete;
};
} // namespace corpusmaker
