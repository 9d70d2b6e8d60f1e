#pragma once

#include <juce_events/juce_events.h>

#include <vesk_core/utils/LogFileAppender.h>

namespace vesk
{
/** The plug-in's diagnostic text log "tolvane.log" in the user data folder. It writes only when
    that file already existed when the log was first used; otherwise every write does nothing.
    One instance per process. write() may be called from any thread but the audio thread. */
class PluginLogs : private juce::DeletedAtShutdown
{
public:
    /** The log's file name inside the user data folder. */
    static constexpr const char* fileName = "tolvane.log";

    /** Appends one line "time:[tag|] message" (CR LF) when logging is on, through the log's one
        writer in the process: whole lines, which never interleave with those of other threads or
        processes. Once logging is on, a file deleted meanwhile is made again. */
    void write (const juce::String& tag, const juce::String& message);

    /** True when the log file existed at construction, so writes reach it. */
    bool isEnabled() const noexcept { return enabled; }

    /** The log file, enabled or not. */
    const juce::File& getFile() const noexcept { return logFile; }

    ~PluginLogs() override;

    JUCE_DECLARE_SINGLETON (PluginLogs, false)

private:
    PluginLogs();

    bool enabled = false;
    juce::File logFile;
    juce::CriticalSection lock;
    LogFileAppender appender;

    JUCE_DECLARE_NON_COPYABLE (PluginLogs)
};
} // namespace vesk
