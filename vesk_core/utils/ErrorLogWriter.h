#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
struct ErrorRecord;

/** The machine-wide error log "TA_ErrorLog.log": written only when the file exists, at most 16
    records per 3,000 ms window (the one opening it and 15 more), by one writer in the process
    (a LogFileAppender): JUCE's start banner once per start of logging, then one line per record,
    each whole beside other instances and processes writing the log. Safe from any thread: the
    window state and the file each have their own lock. */
class ErrorLogWriter
{
public:
    /** A source of milliseconds that may wrap around at 2^32. */
    using Clock = juce::uint32 (*)();

    /** Length of one rate window. */
    static constexpr juce::uint32 windowMs = 3000;

    /** Records logged per window. */
    static constexpr int maxRecordsPerWindow = 16;

    /** The log file below the common application-data folder. */
    static juce::File getLogFile();

    /** The line logged for a record: "SEVERITY - file (line) message". */
    static juce::String formatLine (const ErrorRecord& record);

    /** Counts the record against the window and appends its line when allowed and the file
        exists; returns whether it was written. */
    static bool write (const ErrorRecord& record);

    /** Replaces the millisecond clock (null restores the system's); for tests. */
    static void setClock (Clock clock);

    /** Starts the window state afresh (window start 0, count 0); for tests. */
    static void resetWindow();

private:
    static bool isAllowedByRateLimit();
};
} // namespace vesk
