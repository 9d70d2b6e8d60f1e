#pragma once

#include <vesk_core/utils/LogWriter.h>

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vesk
{
/** The plug-in's diagnostic text log "tolvane.log" in the user data folder. It writes only when
    that file already existed when the log was first used; otherwise every write does nothing.
    One instance per process. The first use asks the disk looks' thread (platform::DiskLook) to
    look at the file once, and returns: the folder may be on a disk that stalls, and the first
    user may be a host's thread. Until the disk answers, the lines written wait in memory
    (maxWaitingLines at most, the oldest dropped first) and are handed on once the log is known to
    be on. write() only hands its line to the process's log writer (LogWriter) and returns, so no
    thread that writes waits for the disk or for another process's lock of the file. write() may
    be called from any thread but the audio thread. */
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

    /** Whether the log file existed at construction, so writes reach it: waits up to waitMs for
        the disk's answer (false without it). For tests and tools: it may wait for the disk. */
    bool isEnabled (int waitMs = 60000) const;

    /** Whether the disk has answered whether the log is on. Any thread; never waits. */
    bool isKnown() const;

    /** Waits up to timeoutMs for the disk's answer; whether it came. For tests. */
    bool waitUntilKnown (int timeoutMs) const;

    /** Lines kept at most while the disk has not answered. */
    static constexpr size_t maxWaitingLines = 256;

    /** The log file, enabled or not. */
    const juce::File& getFile() const noexcept { return logFile; }

    /** Waits until the disk has answered whether the log is on and every line queued before the
        call (by any instance) is in the file, or timeoutMs passed; true when it is. For tests: it
        waits for the disk. */
    static bool waitUntilWritten (int timeoutMs);

    /** The log's queue in the writer, for its counts; for tests. */
    static LogWriter::Queue& getQueue();

    ~PluginLogs() override;

    JUCE_DECLARE_SINGLETON (PluginLogs, false)

private:
    PluginLogs();

    enum class Status
    {
        unknown,
        enabled,
        disabled
    };

    // Shared with the look, which may outlive the object on a disk that stalls.
    struct State
    {
        std::mutex lock;
        Status status = Status::unknown;
        std::vector<std::pair<juce::String, bool>> waiting; // line, whether an error
    };

    static bool lookAtFile (const juce::File& file);

    const juce::File logFile;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (PluginLogs)
};
} // namespace vesk
