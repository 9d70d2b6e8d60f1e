#pragma once

#include <vesk_core/utils/LogWriter.h>

#include <juce_core/juce_core.h>

namespace vesk
{
struct ErrorRecord;

/** The machine-wide error log "TA_ErrorLog.log": written only when the file exists, at most 16
    records per 3,000 ms window (the one opening it and 15 more), by the process's log writer
    (LogWriter): JUCE's start banner once per start of logging, then one line per record, each
    whole beside other instances and processes writing the log, and trimmed to its last 128 KB.
    A reporting thread only counts the record against the window and hands its line over; it
    never waits for the disk or for another process's lock of the file. */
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

    /** The line logged for a record, "SEVERITY - file (line) message", as one line whatever the
        texts hold (toOneLine). */
    static juce::String formatLine (const ErrorRecord& record);

    /** Counts the record against the window and, when allowed, queues its line for the writer;
        returns whether it was queued. The line reaches the file when it exists. Any thread but
        the audio thread; returns at once. */
    static bool write (const ErrorRecord& record);

    /** Waits until every line queued before the call is in the file (or dropped: no file), or
        timeoutMs passed; true when it is. For tests and tools: it waits for the disk. */
    static bool waitUntilWritten (int timeoutMs);

    /** The log's queue in the writer, for its counts; for tests. */
    static LogWriter::Queue& getQueue();

    /** Replaces the millisecond clock (null restores the system's); for tests. */
    static void setClock (Clock clock);

    /** Starts the window state afresh (window start 0, count 0); for tests. */
    static void resetWindow();

private:
    static bool isAllowedByRateLimit();
};
} // namespace vesk
