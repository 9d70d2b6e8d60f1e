#include "ErrorLogWriter.h"

#include <vesk_core/utils/ErrorRecord.h>

#include <platform/PlatformFolders.h>

#include <atomic>
#include <mutex>
#include <sys/stat.h>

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

    // Serialises whole log writes: JUCE's logger trims and appends the file, which two writers
    // at once would corrupt or interleave.
    std::mutex fileLock;

    constexpr auto logWelcomeMessage = "log";
    constexpr juce::int64 logSizeLimitBytes = 128 * 1024;
} // namespace

juce::File ErrorLogWriter::getLogFile()
{
    return sonaplex::platform::getCommonAppDataFolder().getChildFile ("Vantric/TessivPlayer/Logs/TA_ErrorLog.log");
}

juce::String ErrorLogWriter::formatLine (const ErrorRecord& record)
{
    return record.getSeverityName() + " - " + record.file + " (" + record.line + ") " + record.message;
}

bool ErrorLogWriter::write (const ErrorRecord& record)
{
    if (!isAllowedByRateLimit())
        return false;

    const auto file = getLogFile();
    const std::lock_guard<std::mutex> guard (fileLock);

    // Never created here: the log is opt-in, by creating the file by hand. A regular file only,
    // a link's too: a pipe would take lines until its buffer filled, then hold every reporter.
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
        return false;

    juce::FileLogger logger (file, logWelcomeMessage, logSizeLimitBytes);
    logger.logMessage (formatLine (record));
    return true;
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
