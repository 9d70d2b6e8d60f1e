#include "StandaloneSessionFile.h"

#include "ProductFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>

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

    // The mode of what stands at file, following links or not; none when nothing can be found
    // there, and then why in error (an errno value).
    std::optional<mode_t> modeAt (const juce::File& file, bool followLinks, int* error = nullptr)
    {
        struct stat info
        {
        };
        const auto path = file.getFullPathName();
        if ((followLinks ? ::stat (path.toRawUTF8(), &info) : ::lstat (path.toRawUTF8(), &info)) == 0)
            return info.st_mode;
        if (error != nullptr)
            *error = errno;
        return std::nullopt;
    }

    // JUCE's exists() follows links, so a broken one would seem to be nothing and be replaced.
    bool entryExists (const juce::File& file)
    {
        return modeAt (file, false).has_value();
    }

    // What a pipe, socket or device is called; empty for anything a session can be kept in or beside.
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

    // What stands at file when a session can be neither read nor written there, from the entry's
    // type alone: opening a pipe blocks until a writer comes, a device may never end, and a write
    // renames a new file over the entry, replacing a link or a special file. Empty for nothing, a
    // regular file, a folder (the write reports it) or a link to one of those.
    juce::String describeUnusableEntry (const juce::File& file)
    {
        const auto entry = modeAt (file, false);
        if (!entry.has_value())
            return {};
        if (!S_ISLNK (*entry))
        {
            const auto special = nameSpecialFile (*entry);
            return special.isEmpty() ? special : "a " + special;
        }

        const auto target = file.getLinkedTarget().getFullPathName().quoted();
        int why = 0;
        if (const auto reached = modeAt (file, true, &why); reached.has_value())
        {
            const auto special = nameSpecialFile (*reached);
            return special.isEmpty() ? special : "a symbolic link to the " + special + " " + target;
        }

        if (why == ENOENT || why == ENOTDIR)
            return "a broken symbolic link to " + target;
        return "a symbolic link to " + target + " that cannot be followed (" + juce::String (std::strerror (why)) + ")";
    }

    // A link the user made to a file kept elsewhere stays a link: its target is read and written,
    // since a write renames a new file over the path it is given.
    juce::File whereLinksLead (const juce::File& file)
    {
        if (!file.isSymbolicLink())
            return file;
        const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr), &std::free);
        return resolved != nullptr ? juce::File (juce::CharPointer_UTF8 (resolved.get())) : file;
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

    // Whatever stands at the new place, even a broken link, is newer than anything left at the old
    // one, which stays as it is.
    if (entryExists (session) || earlier == session)
        return session;

    const auto earlierEntry = modeAt (earlier, false);
    if (!earlierEntry.has_value())
        return session;

    // A link the user made there is theirs to keep: the file it leads to is used where it is.
    if (S_ISLNK (*earlierEntry))
        return describeUnusableEntry (earlier).isEmpty() && earlier.existsAsFile() ? earlier : session;

    // A pipe, socket or device there holds no session of ours, and copying one could block.
    if (!S_ISREG (*earlierEntry))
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
    : StandaloneSessionFile (findPlace (file), std::move (reportToUse))
{
}

auto StandaloneSessionFile::findPlace (const juce::File& file) -> Place
{
    if (auto unusable = describeUnusableEntry (file); unusable.isNotEmpty())
        return {file, {}, std::move (unusable)};

    return {file, whereLinksLead (file), {}};
}

// PropertiesFile reads its file as it is made; given no file, it reads and writes nothing.
StandaloneSessionFile::StandaloneSessionFile (const Place& place, Reporter reportToUse)
    : juce::PropertiesFile (place.kept, makeOptions())
    , report (std::move (reportToUse))
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (place.unusable.isNotEmpty())
    {
        mayWrite = false;
        say ("The session file " + place.given.getFullPathName().quoted() + " cannot be used: it is " + place.unusable + ". It is left as it is; a new session begins, and it will not be saved.");
        return;
    }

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
    for (int number = 2; entryExists (aside); ++number)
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
    // What was put at the file's place while the program runs is left as it is, like what stood
    // there at the opening; no save is left pending, since the one at the close would replace it.
    const auto unusable = describeUnusableEntry (getFile());
    if (unusable.isEmpty() && save())
        return;
    if (unusable.isNotEmpty())
        setNeedsToBeSaved (false);

    // Once per run: the same trouble at every later change would only repeat itself.
    if (saveFailureReported)
        return;
    saveFailureReported = true;

    const auto why = unusable.isNotEmpty() ? unusable + " stands where the file goes, and is left as it is" : describeWhyNotWritten (getFile());
    // The plug-in's own state reaches the session only when the program closes, so a change made
    // meanwhile does not save it: the close is the save a user can count on.
    say ("The session cannot be saved to " + getFile().getFullPathName().quoted() + ": " + why + ". It is saved again when the program closes; unless the file can be written there by then, the settings of this session are not kept.");
}

void StandaloneSessionFile::say (const juce::String& message) const
{
    if (report != nullptr)
        report (message);
}
} // namespace sonaplex::platform
