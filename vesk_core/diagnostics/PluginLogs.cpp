#include "PluginLogs.h"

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
{
    logFile = sonaplex::platform::getUserDataFolder().getChildFile (fileName);

    if (logFile.existsAsFile() && !logFile.hasWriteAccess())
        reportError (2,
                     "71",
                     "vesk_core/utils/vesk",
                     "Warning: No write access to " + logFile.getFullPathName()
                         + ". You may want to check that this folder exists and the permissions are correct."
                           "  The plugin will need to write to this location to save presets.");

    // The file's presence when the log is first used is the switch; it is never looked at again.
    // A regular file only: a pipe would take lines until its buffer filled, then hold the writer.
    struct stat info
    {
    };
    enabled = ::stat (logFile.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

PluginLogs::~PluginLogs()
{
    clearSingletonInstance();
}

void PluginLogs::write (const juce::String& tag, const juce::String& message)
{
    if (!enabled)
        return;

    // The time of the call, not of the write.
    const auto line = formatLogTime (std::time (nullptr), true) + ":[" + toOneLine (tag) + "|] " + toOneLine (message) + "\r\n";
    // Its lines name their level ("  DEBUG: ", " ERROR: "): a full queue keeps the errors.
    const auto level = message.trimStart();
    const auto isError = level.startsWith ("ERROR") || level.startsWith ("SERIOUS");
    LogWriter::add (getQueue(), logFile, line, isError ? LogWriter::Importance::error : LogWriter::Importance::notice);
}

bool PluginLogs::waitUntilWritten (int timeoutMs)
{
    return LogWriter::waitUntilWritten (getQueue(), timeoutMs);
}
} // namespace vesk
