#include "StandaloneSessionFile.h"

#include "ProductFolders.h"

namespace sonaplex::platform
{
namespace
{
    const juce::String sessionFileName ("Sonaplex Pro.settings");

    juce::PropertiesFile::Options makeOptions()
    {
        juce::PropertiesFile::Options options;
        // The format JUCE's stand-alone wrapper wrote, so that earlier sessions still read.
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // Never on JUCE's own timer, whose result nobody sees: each change is written at once.
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    // Why a write of the session failed; PropertiesFile only says that it did.
    juce::String describeWhyNotWritten (const juce::File& file)
    {
        if (file.isDirectory())
            return "a folder stands where the file goes";

        const auto folder = file.getParentDirectory();

        if (const auto made = folder.createDirectory(); made.failed())
            return "its folder " + folder.getFullPathName().quoted() + " cannot be made (" + made.getErrorMessage() + ")";

        const juce::TemporaryFile probe (file);
        juce::String problem ("the file could not be written");
        {
            juce::FileOutputStream out (probe.getFile());

            if (out.failedToOpen())
                problem = "nothing can be written in its folder " + folder.getFullPathName().quoted() + " (" + out.getStatus().getErrorMessage() + ")";
        }
        return problem;
    }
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

StandaloneSessionFile::StandaloneSessionFile (const juce::File& file, Reporter reportToUse)
    : juce::PropertiesFile (file, makeOptions())
    , report (std::move (reportToUse))
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A folder at the file's place is no session to keep: the write below reports it.
    if (getFile().existsAsFile() && !isValidFile())
        keepUnreadableFileAside();

    if (mayWrite)
        writeNow();
}

void StandaloneSessionFile::propertyChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The unreadable file stays as it was found; this run's changes are not written over it.
    if (!mayWrite)
        return;

    PropertiesFile::propertyChanged();
    writeNow();
}

void StandaloneSessionFile::keepUnreadableFileAside()
{
    const auto& file = getFile();
    // Files kept aside by earlier runs stay as they are: the next free number is taken.
    auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    for (int number = 2; aside.exists(); ++number)
        aside = file.getSiblingFile (file.getFileName() + " (" + juce::String (number) + ").unreadable");

    if (file.moveFileTo (aside))
    {
        say ("The session file " + file.getFullPathName().quoted() + " could not be read. It was kept as " + aside.getFullPathName().quoted() + ", and a new session begins.");
        return;
    }

    mayWrite = false;
    say ("The session file " + file.getFullPathName().quoted() + " could not be read, nor be renamed to " + aside.getFullPathName().quoted() + ". It is left as it is, and this session will not be saved.");
}

void StandaloneSessionFile::writeNow()
{
    if (save() || saveFailureReported)
        return;

    // Once per run: the same trouble at every later change would only repeat itself.
    saveFailureReported = true;
    say ("The session cannot be saved to " + getFile().getFullPathName().quoted() + ": " + describeWhyNotWritten (getFile()) + ". Saving is tried again at each change and when the program closes; until the file can be written there, the settings of this session are not kept.");
}

void StandaloneSessionFile::say (const juce::String& message) const
{
    if (report != nullptr)
        report (message);
}
} // namespace sonaplex::platform
