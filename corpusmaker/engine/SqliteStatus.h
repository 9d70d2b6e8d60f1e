#pragma once

#include <juce_core/juce_core.h>
#include <sqlite3.h>

namespace corpusmaker
{
/** The outcome of one SQLite call: its result code and, on failure, SQLite's message. */
struct SqliteStatus
{
    int code = 0;
    juce::String message;

    /** True for SQLITE_OK, SQLITE_ROW and SQLITE_DONE. */
    bool isOk() const noexcept { return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE; }

    /**
        True when the failure is the database's or the disk's (full, read-only, locked, I/O, corrupt,
        cannot open) rather than one statement's: no further file can be written either.
    */
    bool affectsWholeDatabase() const noexcept
    {
        switch (code & 0xff)
        {
            case SQLITE_FULL:
            case SQLITE_READONLY:
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
            case SQLITE_IOERR:
            case SQLITE_CANTOPEN:
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
            case SQLITE_PERM:
            case SQLITE_NOMEM:
            case SQLITE_PROTOCOL:
            case SQLITE_AUTH:
            case SQLITE_MISUSE:
                return true;
            default:
                return false;
        }
    }

    /** True when the disk (or the quota) is full. */
    bool isDiskFull() const noexcept { return (code & 0xff) == SQLITE_FULL; }

    /** "message (code N)" for reports. */
    juce::String describe() const { return message + " (SQLite code " + juce::String (code) + ")"; }
};
} // namespace corpusmaker
