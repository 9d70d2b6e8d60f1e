#include "PlatformFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace sonaplex::platform
{
namespace
{
    juce::File homeFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    // XDG says a relative or empty value is invalid and must be ignored.
    juce::File fromEnvironment (const char* variable, const juce::File& fallback)
    {
        const juce::String value (juce::CharPointer_UTF8 (std::getenv (variable)));
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);

        return fallback;
    }

    // What kind of entry mode is, as a noun without its article.
    juce::String nameKind (mode_t mode)
    {
        if (const auto special = nameSpecialFile (mode); special.isNotEmpty())
            return special;
        return S_ISREG (mode) ? "file" : "entry of an unknown kind";
    }

    // The root that path is, named with the variable that set it, so that the user knows what to change.
    juce::String nameWithItsVariable (const juce::File& path)
    {
        for (const auto* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        {
            const juce::String value (juce::CharPointer_UTF8 (std::getenv (variable)));
            if (value.isNotEmpty() && juce::File::isAbsolutePath (value) && juce::File (value) == path)
                return path.getFullPathName().quoted() + " (" + variable + ")";
        }
        return path.getFullPathName().quoted();
    }
} // namespace

juce::File getCommonAppDataFolder()
{
    return fromEnvironment ("XDG_DATA_HOME", homeFolder().getChildFile (".local/share"));
}

juce::File getUserAppDataFolder()
{
    return fromEnvironment ("XDG_CONFIG_HOME", homeFolder().getChildFile (".config"));
}

juce::File getInstallPrefix()
{
    return fromEnvironment ("SONAPLEX_PREFIX", getConfiguredInstallPrefix());
}

juce::File getConfiguredInstallPrefix()
{
    // The build's CMAKE_INSTALL_PREFIX: the plug-in bundles go to the hosts' own folders, far
    // from the programs, so nothing at run time tells where those were installed.
    const juce::String configured (SONAPLEX_INSTALL_PREFIX);
    if (juce::File::isAbsolutePath (configured))
        return juce::File (configured);

    return homeFolder().getChildFile (".local");
}

juce::String describeWhatIsNoFolder (const juce::File& path)
{
    const auto native = path.getFullPathName().toRawUTF8();
    struct stat entry
    {
    };
    if (::lstat (native, &entry) != 0 || S_ISDIR (entry.st_mode))
        return {};
    if (!S_ISLNK (entry.st_mode))
        return "a " + nameKind (entry.st_mode);

    const auto target = path.getLinkedTarget().getFullPathName().quoted();
    struct stat reached
    {
    };
    if (::stat (native, &reached) == 0)
        return S_ISDIR (reached.st_mode) ? juce::String() : "a symbolic link to the " + nameKind (reached.st_mode) + " " + target;

    const auto why = errno;
    if (why == ENOENT || why == ENOTDIR)
        return "a broken symbolic link to " + target;
    return "a symbolic link to " + target + " that cannot be followed (" + juce::String (std::strerror (why)) + ")";
}

juce::String describeWhatBlocksFolder (const juce::File& folder)
{
    // The nearest entry that exists on the way decides: below it nothing can be made.
    for (auto path = folder;; path = path.getParentDirectory())
    {
        struct stat entry
        {
        };
        if (::lstat (path.getFullPathName().toRawUTF8(), &entry) == 0)
        {
            const auto what = describeWhatIsNoFolder (path);
            return what.isEmpty() ? what : nameWithItsVariable (path) + " is " + what + ", not a folder";
        }
        if (path.getParentDirectory() == path)
            return {};
    }
}

bool isFirstMention (const juce::String& problem)
{
    // Never destroyed: a settings thread left to end by itself may still ask while the process's
    // end destroys the statics (a few names at most).
    static auto* const lock = new std::mutex();
    static auto* const mentioned = new std::set<juce::String>();
    const std::lock_guard<std::mutex> guard (*lock);
    return mentioned->insert (problem).second;
}

juce::String nameSpecialFile (mode_t mode)
{
    if (S_ISFIFO (mode))
        return "named pipe (FIFO)";
    if (S_ISSOCK (mode))
        return "socket";
    if (S_ISCHR (mode))
        return "character device";
    if (S_ISBLK (mode))
        return "block device";
    return {};
}
} // namespace sonaplex::platform
