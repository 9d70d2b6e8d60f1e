#include "PluginLogs.h"

#include <platform/ProductFolders.h>

#include <vesk_core/utils/ErrorReporter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{
JUCE_IMPLEMENT_SINGLETON (PluginLogs)

PluginLogs::PluginLogs()
{
    const juce::ScopedLock sl (lock);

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

    const auto line = juce::Time::getCurrentTime().toString (true, true, true, true)
                      + ":[" + tag + "|] " + message + "\n";

    // Switched on, the log is made again when it was deleted meanwhile, as a file of its own:
    // O_EXCL makes nothing where any entry, a link too, stands.
    if (const auto made = ::open (logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644); made >= 0)
        ::close (made);

    // Every line feed as CR LF; a failed append is ignored.
    appender.append (logFile, line.replace ("\r\n", "\n").replace ("\n", "\r\n"));
}
} // namespace vesk
