#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace sonaplex::platform
{
/** The machine-wide application-data root: $XDG_DATA_HOME, else ~/.local/share. */
juce::File getCommonAppDataFolder();

/** The per-user application-data root: $XDG_CONFIG_HOME, else ~/.config. */
juce::File getUserAppDataFolder();

/** The install prefix of our programs: $SONAPLEX_PREFIX, else the prefix the build was
    configured to install to. */
juce::File getInstallPrefix();

/** The prefix the build was configured to install to (CMAKE_INSTALL_PREFIX); ~/.local when that
    was not an absolute path. */
juce::File getConfiguredInstallPrefix();

/** What stands at path when it is something other than a folder, as a message names it ("a named
    pipe (FIFO)", "a file", "a broken symbolic link to \"...\"", ...); empty when nothing is
    there, or a folder, or a link leading to one. Opens nothing. */
juce::String describeWhatIsNoFolder (const juce::File& path);

/** Why folder cannot be made, when the reason is an entry on its way that is no folder: one
    sentence naming that entry (and the XDG variable it comes from) and saying what it is. Empty
    when no such entry is in the way. Creates nothing. */
juce::String describeWhatBlocksFolder (const juce::File& folder);

/** True the first time this process asks about problem (a sentence of describeWhatBlocksFolder),
    false after: every file below a folder that cannot be made meets the same cause, which the
    user is told once. Any thread. */
bool isFirstMention (const juce::String& problem);

/** What a pipe, socket or device is called, as a noun without its article ("named pipe (FIFO)");
    empty for a regular file, a folder or a link. */
juce::String nameSpecialFile (mode_t mode);
} // namespace sonaplex::platform
