#include "ErrorLogWriter.h"

#include <vesk_core/utils/ErrorRecord.h>
#include <vesk_core/utils/LogText.h>

#include <platform/PlatformFolders.h>

#include <atomic>
#include <ctime>
#include <mutex>

namespace vesk
{
namespace
{
    juce::uint32 systemMilliseconds()
    {
        // The 64-bit value wraps like the 32-bit counter the window arithmetic expects.
        return (juce::uint32) (juce::uint64) juce::Time::getMillisecondCounterHiRes();
    }

    std::atomic<ErrorLogWriter::Clock> clock{&systemMilliseconds};

    std::mutex windowLock;
    juce::uint32 windowStart = 0;
    juce::int32 windowCount = 0;

    constexpr auto logWelcomeMessage = "log";
    constexpr juce::int64 logSizeLimitBytes = 128 * 1024;

    // JUCE's file logger's start banner, as it writes it.
    juce::String startBanner()
    {
        const juce::String newLine ("\r\n");
        return newLine + "**********************************************************" + newLine + logWelcomeMessage + newLine
               + "Log started: " + formatLogTime (std::time (nullptr), false) + newLine + newLine;
    }

    juce::String refusedRecordsNotice (int numRefused)
    {
        ErrorRecord notice;
        notice.severity = ErrorSeverity::info;
        notice.file = __FILE__;
        notice.line = juce::String (__LINE__);
        notice.message = juce::String (numRefused) + (numRefused == 1 ? " record was" : " records were")
                         + " not logged: the records waiting for this file filled their queue faster than they could be written"
                           " (the file locked by another program, the disk full or slow).";
        return ErrorLogWriter::formatLine (notice) + "\r\n";
    }
} // namespace

juce::File ErrorLogWriter::getLogFile()
{
    return sonaplex::platform::getCommonAppDataFolder().getChildFile ("Vantric/TessivPlayer/Logs/TA_ErrorLog.log");
}

juce::String ErrorLogWriter::formatLine (const ErrorRecord& record)
{
    return toOneLine (record.getSeverityName() + " - " + record.file + " (" + record.line + ") " + record.message);
}

bool ErrorLogWriter::write (const ErrorRecord& record)
{
    if (!isAllowedByRateLimit())
        return false;

    // Never created here: the log is opt-in, by creating the file by hand. A regular file only,
    // a link's too: a pipe would take lines until its buffer filled, then hold the writer.
    const auto importance = record.severity >= ErrorSeverity::error ? LogWriter::Importance::error : LogWriter::Importance::notice;
    return LogWriter::add (getQueue(), getLogFile(), formatLine (record) + "\r\n", importance);
}

bool ErrorLogWriter::waitUntilWritten (int timeoutMs)
{
    return LogWriter::waitUntilWritten (getQueue(), timeoutMs);
}

LogWriter::Queue& ErrorLogWriter::getQueue()
{
    // The log's one writer in the process, whichever instance reports.
    static auto& queue = LogWriter::addQueue ({logSizeLimitBytes, 1024 * 1024, false, &startBanner, &refusedRecordsNotice});
    return queue;
}

void ErrorLogWriter::setClock (Clock newClock)
{
    clock = newClock != nullptr ? newClock : &systemMilliseconds;
}

void ErrorLogWriter::resetWindow()
{
    const std::lock_guard<std::mutex> guard (windowLock);
    windowStart = 0;
    windowCount = 0;
}

bool ErrorLogWriter::isAllowedByRateLimit()
{
    const auto now = clock.load()();
    const std::lock_guard<std::mutex> guard (windowLock);

    // Unsigned difference: correct across the counter's wrap-around.
    if (now - windowStart >= windowMs)
    {
        windowStart = now;
        windowCount = 0;
        return true;
    }

    // Dropped records still count, so a flood stays dropped until the window ends.
    ++windowCount;
    return windowCount < maxRecordsPerWindow;
}
} // namespace vesk
