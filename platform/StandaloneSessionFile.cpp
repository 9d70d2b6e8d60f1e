#include "StandaloneSessionFile.h"

#include "ProductFolders.h"

namespace sonaplex::platform
{
namespace
{
    const juce::String sessionFileName ("Sonaplex Pro.settings");
} // namespace

juce::File getEarlierStandaloneSessionFile()
{
    // JUCE's stand-alone wrapper wrote "~/.config/<name>.settings" on Linux.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config").getChildFile (sessionFileName);
}

juce::File takeStandaloneSessionFile()
{
    const auto session = getUserDataFolder().getChildFile (sessionFileName);
    const auto earlier = getEarlierStandaloneSessionFile();

    // A session at the new place is newer than anything left at the old one, which stays as it is.
    if (session.exists() || !earlier.existsAsFile() || earlier == session)
        return session;

    if (earlier.moveFileTo (session))
        return session;

    // Moving fails across some mounts and permissions: a copy still carries the session over.
    if (earlier.copyFileTo (session))
        return session;

    session.deleteFile(); // a partly written copy must not stand for the session
    return earlier;
}
} // namespace sonaplex::platform
