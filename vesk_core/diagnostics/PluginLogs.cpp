#include "PluginLogs.h"

#include <platform/DiskLook.h>
#include <platform/ProductFolders.h>

#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_core/utils/LogText.h>

#include <ctime>
#include <sys/stat.h>

namespace vesk
{
namespace
{
    // Built as write() builds its lines: the writer's thread calls it, so it touches no static.
    juce::String refusedLinesNotice (int numRefused)
    {
        return formatLogTime (std::time (nullptr), true) + ":[vesk::PluginLogs::write|]  DEBUG: " + juce::String (numRefused)
               + (numRefused == 1 ? " line was" : " lines were")
               + " not written: the lines waiting for this file filled their queue faster than they could be written"
                 " (the file locked by another program, the disk full or slow).\r\n";
    }

} // namespace

LogWriter::Queue& PluginLogs::getQueue()
{
    // One for the process, outliving every instance: lines an instance queued are written after
    // it has gone.
    static auto& queue = LogWriter::addQueue ({-1, 1024 * 1024, true, {}, &refusedLinesNotice});
    return queue;
}

JUCE_IMPLEMENT_SINGLETON (PluginLogs)

PluginLogs::PluginLogs()
    : logFile (sonaplex::platform::locateUserDataFolder().getChildFile (fileName))
    , state (std::make_shared<State>())
{
    // The file is looked at off the calling thread, which may be a host's: the user data folder
    // may be on a disk that stalls. What is written meanwhile waits here, up to a bound.
    sonaplex::platform::DiskLook::post ([state = state, file = logFile]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            const auto isOn = lookAtFile (file);
                                            std::vector<std::pair<juce::String, bool>> waiting;
                                            {
                                                // The lines that waited are queued before the answer shows, under
                                                // the lock: a line written once it shows goes after them, and a
                                                // wait for the answer and the writer finds them in the file.
                                                // Queueing only takes the writer's lock, never the disk.
                                                const std::lock_guard<std::mutex> guard (state->lock);
                                                if (isOn)
                                                    for (const auto& [line, isError] : state->waiting)
                                                        LogWriter::add (getQueue(), file, line, isError ? LogWriter::Importance::error : LogWriter::Importance::notice);
                                                state->status = isOn ? Status::enabled : Status::disabled;
                                                waiting.swap (state->waiting);
                                            }

                                            return {}; });
}

bool PluginLogs::lookAtFile (const juce::File& file)
{
    if (file.existsAsFile() && !file.hasWriteAccess())
        reportError (2,
                     "71",
                     "vesk_core/utils/vesk",
                     "Warning: No write access to " + file.getFullPathName()
                         + ". You may want to check that this folder exists and the permissions are correct."
                           "  The plugin will need to write to this location to save presets.");

    // The file's presence when the log is first used is the switch; it is never looked at again.
    // A regular file only: a pipe would take lines until its buffer filled, then hold the writer.
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

PluginLogs::~PluginLogs()
{
    clearSingletonInstance();
}

bool PluginLogs::isEnabled (int waitMs) const
{
    waitUntilKnown (waitMs);
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->status == Status::enabled;
}

bool PluginLogs::waitUntilKnown (int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!isKnown())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

bool PluginLogs::isKnown() const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->status != Status::unknown;
}

void PluginLogs::write (const juce::String& tag, const juce::String& message)
{
    {
        const std::lock_guard<std::mutex> guard (state->lock);

        if (state->status == Status::disabled)
            return;
    }

    // The time of the call, not of the write.
    const auto line = formatLogTime (std::time (nullptr), true) + ":[" + toOneLine (tag) + "|] " + toOneLine (message) + "\r\n";
    // Its lines name their level ("  DEBUG: ", " ERROR: "): a full queue keeps the errors.
    const auto level = message.trimStart();
    const auto isError = level.startsWith ("ERROR") || level.startsWith ("SERIOUS");

    {
        const std::lock_guard<std::mutex> guard (state->lock);

        if (state->status == Status::disabled)
            return;

        if (state->status == Status::unknown)
        {
            // Kept until the disk says whether the log is on; the oldest go first past the bound.
            if (state->waiting.size() >= maxWaitingLines)
                state->waiting.erase (state->waiting.begin());

            state->waiting.emplace_back (line, isError);
            return;
        }
    }

    LogWriter::add (getQueue(), logFile, line, isError ? LogWriter::Importance::error : LogWriter::Importance::notice);
}

bool PluginLogs::waitUntilWritten (int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // Lines written before the disk answered reach the writer only with the answer.
    if (const auto* logs = getInstanceWithoutCreating(); logs != nullptr && !logs->waitUntilKnown (timeoutMs))
        return false;

    const auto spentMs = (int) (juce::Time::getMillisecondCounterHiRes() - start);
    return LogWriter::waitUntilWritten (getQueue(), juce::jmax (0, timeoutMs - spentMs));
}
} // namespace vesk
