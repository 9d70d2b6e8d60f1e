#pragma once

#include <vesk_core/utils/LogWriter.h>

#include <juce_events/juce_events.h>

namespace vesk
{
/** The plug-in's diagnostic text log "tolvane.log" in the user data folder. It writes only when
    that file already existed when the log was first used; otherwise every write does nothing.
    One instance per process. The first use looks at the file once, on the calling thread; write()
    then only hands its line to the process's log writer (LogWriter) and returns, so no thread
    that writes waits for the disk or for another process's lock of the file. write() may be
    called from any thread but the audio thread. */
class PluginLogs : private juce::DeletedAtShutdown
{
public:
    /** The log's file name inside the user data folder. */
    static constexpr const char* fileName = "tolvane.log";

    /** Queues one line "time:[tag|] message" (CR LF) when logging is on, tag and message each
        kept on that one line whatever they hold (toOneLine). The writer appends it whole: lines
        never interleave with those of other threads or processes. Once logging is on, a file
        deleted meanwhile is made again. A message that starts with "ERROR" or "SERIOUS" is an
        error: a full queue drops notices to keep it (LogWriter). */
    void write (const juce::String& tag, const juce::String& message);

    /** True when the log file existed at construction, so writes reach it. */
    bool isEnabled() const noexcept { return enabled; }

    /** The log file, enabled or not. */
    const juce::File& getFile() const noexcept { return logFile; }

    /** Waits until every line queued before the call (by any instance) is in the file, or
        timeoutMs passed; true when it is. For tests: it waits for the disk. */
    static bool waitUntilWritten (int timeoutMs);

    /** The log's queue in the writer, for its counts; for tests. */
    static LogWriter::Queue& getQueue();

    ~PluginLogs() override;

    JUCE_DECLARE_SINGLETON (PluginLogs, false)

private:
    PluginLogs();

    bool enabled = false;
    juce::File logFile;

    JUCE_DECLARE_NON_COPYABLE (PluginLogs)
};
} // namespace vesk
