#include "StandaloneSessionFile.h"

#include "DiskWriteFailure.h"
#include "FolderHandle.h"
#include "PlatformFolders.h"
#include "ProductFolders.h"
#include "ResolvedPlace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

    bool isSymbolicLink (const juce::File& file)
    {
        const auto entry = modeAt (file, false);
        return entry.has_value() && S_ISLNK (*entry);
    }

    // The session as PropertiesFile writes it, so that either way of writing gives the same file.
    juce::String sessionAsXml (const juce::StringPairArray& properties)
    {
        juce::XmlElement doc ("PROPERTIES");
        for (int i = 0; i < properties.size(); ++i)
        {
            auto* value = doc.createNewChildElement ("VALUE");
            value->setAttribute ("name", properties.getAllKeys()[i]);
            if (auto element = juce::parseXML (properties.getAllValues()[i]))
                value->addChildElement (element.release());
            else
                value->setAttribute ("val", properties.getAllValues()[i]);
        }
        return doc.toString();
    }

    juce::String describeErrno (int code)
    {
        return juce::String (juce::CharPointer_UTF8 (std::strerror (code)));
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        for (off_t offset = 0; size > 0;)
        {
            const auto written = ::pwrite (fd, data, size, offset);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                if (written == 0)
                    errno = ENOSPC;
                return false;
            }
            data += written;
            size -= static_cast<size_t> (written);
            offset += written;
        }
        return true;
    }

    // Why the session could not be written, from what stands there and the write's own answer.
    juce::String describeWhyNotWritten (const juce::File& file, int writeError)
    {
        if (file.isDirectory())
            return "a folder stands where the file goes";

        const auto folder = file.getParentDirectory();
        if (const auto made = folder.createDirectory(); made.failed())
        {
            const auto code = errno;
            return "its folder " + folder.getFullPathName().quoted() + " cannot be made: " + describeDiskWriteFailureBriefly (code != 0 ? code : EIO, folder.getParentDirectory());
        }
        return describeDiskWriteFailureBriefly (writeError != 0 ? writeError : EIO, folder);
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

    // Taken only where nothing stands by then: a session another start of the program made there
    // meanwhile is newer, and kept. A copy takes the name only once it is whole.
    const auto into = FolderHandle::open (session.getParentDirectory());
    const auto copyIn = [&into, &earlier, &session]
    {
        juce::MemoryBlock bytes;
        if (!into.isOpen() || !earlier.loadFileAsData (bytes))
            return EIO;
        return into.makeFileWithoutReplacing (session.getFileName(), [&bytes] (int fd)
                                              { return writeAll (fd, static_cast<const char*> (bytes.getData()), bytes.getSize()); });
    };

    // A link the user made there is theirs to keep, and what it leads to lies in no folder of the
    // program's: the session it leads to is read into the new place, and both are left as they are.
    if (S_ISLNK (*earlierEntry))
    {
        if (describeUnusableEntry (earlier).isEmpty() && earlier.existsAsFile())
            copyIn();
        return session;
    }

    // A pipe, socket or device there holds no session of ours, and copying one could block.
    if (!S_ISREG (*earlierEntry))
        return session;

    const auto from = FolderHandle::open (earlier.getParentDirectory());
    const auto moved = from.isOpen() && into.isOpen() ? from.moveWithoutReplacing (earlier.getFileName(), into, session.getFileName()) : EBADF;
    if (moved == 0 || moved == EEXIST)
        return session;

    // Moving fails across some mounts and permissions: a copy still carries the session over.
    if (const auto copied = copyIn(); copied == 0 || copied == EEXIST)
        return session;

    return earlier;
}

StandaloneSessionFile::StandaloneSessionFile (const juce::File& file, Reporter reportToUse)
    : StandaloneSessionFile (findPlace (file), std::move (reportToUse))
{
}

auto StandaloneSessionFile::findPlace (const juce::File& file) -> Place
{
    return {file, describeUnusableEntry (file)};
}

// PropertiesFile reads its file as it is made, through a link to a regular file too; given no
// file, it reads and writes nothing.
StandaloneSessionFile::StandaloneSessionFile (const Place& place, Reporter reportToUse)
    : juce::PropertiesFile (place.unusable.isEmpty() ? place.given : juce::File(), makeOptions())
    , report (std::move (reportToUse))
{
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

StandaloneSessionFile::~StandaloneSessionFile()
{
    // PropertiesFile's own destructor would write by its own rules, not this class's.
    saveIfNeeded();
    setNeedsToBeSaved (false);
}

bool StandaloneSessionFile::saveIfNeeded()
{
    if (!needsToBeSaved())
        return true;
    if (!mayWrite || describeUnusableEntry (getFile()).isNotEmpty())
        return false;
    return write();
}

void StandaloneSessionFile::propertyChanged()
{
    // The unreadable file stays as it was found; this run's changes are not written over it.
    if (!mayWrite)
        return;

    PropertiesFile::propertyChanged();
    writeNow();
}

bool StandaloneSessionFile::apply (const juce::StringPairArray& changed, const juce::StringArray& removed)
{
    {
        const juce::ScopedLock guard (getLock());
        for (int i = 0; i < changed.size(); ++i)
            getAllProperties().set (changed.getAllKeys()[i], changed.getAllValues()[i]);
        for (const auto& key : removed)
            getAllProperties().remove (juce::StringRef (key));
    }
    if (!mayWrite)
        return false;

    PropertiesFile::propertyChanged();
    return writeNow();
}

void StandaloneSessionFile::keepUnreadableFileAside()
{
    const auto& file = getFile();

    // A link is renamed itself, in its own folder: the file it leads to may lie anywhere, and is
    // the user's to keep where it is. Never copied and deleted, as a move across disks would be.
    const auto isLink = isSymbolicLink (file);
    const auto target = isLink ? file.getLinkedTarget().getFullPathName().quoted() : juce::String();

    // Files kept aside by earlier runs stay as they are, one put there meanwhile too: the next
    // free number is taken.
    const auto folder = FolderHandle::open (file.getParentDirectory());
    auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    auto code = folder.isOpen() ? EEXIST : folder.getError();
    for (int number = 2; code == EEXIST && number < 10000; ++number)
    {
        code = folder.moveWithoutReplacing (file.getFileName(), folder, aside.getFileName());
        if (code == EEXIST)
            aside = file.getSiblingFile (file.getFileName() + " (" + juce::String (number) + ").unreadable");
    }
    const auto renamed = code == 0;

    if (renamed && isLink)
    {
        say ("The session file " + file.getFullPathName().quoted() + " is a symbolic link to " + target + ", which could not be read. The link was kept as " + aside.getFullPathName().quoted() + ", " + target + " is left as it is, and a new session begins.");
        return;
    }
    if (renamed)
    {
        say ("The session file " + file.getFullPathName().quoted() + " could not be read. It was kept as " + aside.getFullPathName().quoted() + ", and a new session begins.");
        return;
    }

    mayWrite = false;
    if (isLink)
        say ("The session file " + file.getFullPathName().quoted() + " is a symbolic link to " + target + ", which could not be read, and the link could not be renamed to " + aside.getFullPathName().quoted() + ". Both are left as they are, and this session will not be saved.");
    else
        say ("The session file " + file.getFullPathName().quoted() + " could not be read, nor be renamed to " + aside.getFullPathName().quoted() + ". It is left as it is, and this session will not be saved.");
}

bool StandaloneSessionFile::write()
{
    linkWriteProblem.clear();
    lastWriteError = 0;
    const auto& file = getFile();
    if (!isSymbolicLink (file))
        return writeOwnFile();
    // A link among the session's own files is how the user arranged them; one leading out of its
    // folder leads to what is not the program's to write.
    return liesWithin (file, file.getParentDirectory(), true) ? writeThroughLink() : replaceLinkLeadingOut();
}

bool StandaloneSessionFile::replaceLinkLeadingOut()
{
    const auto& link = getFile();
    const auto target = link.getLinkedTarget().getFullPathName().quoted();
    // A new file beside the link, in its own folder, renamed over the link, as the plug-in's
    // settings are written: what the link led to is never opened to write.
    if (!writeOwnFile())
        return false;
    say ("The session file " + link.getFullPathName().quoted() + " was a symbolic link to " + target + ", outside its folder. The session was read from there and is now saved in a file of its own in the link's place; " + target + " is left as it is.");
    return true;
}

bool StandaloneSessionFile::writeOwnFile()
{
    // Written here rather than by PropertiesFile, which says only that its write failed, not what
    // the disk answered.
    lastWriteError = 0;
    const auto& file = getFile();
    if (file.isDirectory() || file.getParentDirectory().createDirectory().failed())
        return false;

    const auto text = [this]
    {
        const juce::ScopedLock guard (getLock());
        return sessionAsXml (getAllProperties());
    }();
    const auto folder = FolderHandle::open (file.getParentDirectory());
    lastWriteError = folder.isOpen() ? folder.replaceFile (file.getFileName(), [&text] (int fd)
                                                           { return writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()); })
                                     : folder.getError();
    if (lastWriteError != 0)
        return false;
    setNeedsToBeSaved (false);
    return true;
}

bool StandaloneSessionFile::writeThroughLink()
{
    const auto& link = getFile();
    const auto target = link.getLinkedTarget().getFullPathName().quoted();
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (link.getFullPathName().toRawUTF8(), nullptr), &std::free);
    if (resolved == nullptr)
    {
        linkWriteProblem = "it is a symbolic link to " + target + ", which cannot be followed (" + describeErrno (errno) + ")";
        return false;
    }

    // The file the link leads to, in the session's folder, is written in place, so the link stays
    // as the user made it. Never created, never a pipe's open that waits for a reader.
    const auto fd = ::open (resolved.get(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        linkWriteProblem = "it is a symbolic link to " + target + ", which cannot be written (" + describeErrno (errno) + ")";
        return false;
    }

    struct stat info
    {
    };
    auto written = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    if (!written)
    {
        linkWriteProblem = "it is a symbolic link to " + target + ", which is no regular file now";
    }
    else
    {
        const auto text = sessionAsXml (getAllProperties());
        const auto* utf8 = text.toRawUTF8();
        const auto size = text.getNumBytesAsUTF8();
        written = writeAll (fd, utf8, size) && ::ftruncate (fd, static_cast<off_t> (size)) == 0 && (::fsync (fd) == 0 || errno == EINVAL);
        if (!written)
            linkWriteProblem = "it is a symbolic link to " + target + ", which cannot be written (" + describeErrno (errno) + ")";
    }
    if (::close (fd) != 0 && written)
    {
        written = false;
        linkWriteProblem = "it is a symbolic link to " + target + ", which cannot be written (" + describeErrno (errno) + ")";
    }

    if (written)
        setNeedsToBeSaved (false);
    return written;
}

bool StandaloneSessionFile::writeNow()
{
    // What was put at the file's place while the program runs is left as it is, like what stood
    // there at the opening; no save is left pending, since the one at the close would replace it.
    const auto unusable = describeUnusableEntry (getFile());
    if (unusable.isEmpty() && write())
        return true;
    if (unusable.isNotEmpty())
        setNeedsToBeSaved (false);

    // Once per run: the same trouble at every later change would only repeat itself.
    if (saveFailureReported)
        return false;
    saveFailureReported = true;

    // An entry that keeps the folder from being made is said as what it is, where it is, not as
    // the error of the deepest folder; once, whoever meets it first (the settings are below it too).
    const auto blocked = unusable.isEmpty() && linkWriteProblem.isEmpty() ? describeWhatBlocksFolder (getFile().getParentDirectory()) : juce::String();
    if (blocked.isNotEmpty() && !isFirstMention (blocked))
        return false;

    const auto why = unusable.isNotEmpty()           ? unusable + " stands where the file goes, and is left as it is"
                     : linkWriteProblem.isNotEmpty() ? linkWriteProblem
                     : blocked.isNotEmpty()          ? blocked
                                                     : describeWhyNotWritten (getFile(), lastWriteError);
    // The plug-in's own state reaches the session only when the program closes, so a change made
    // meanwhile does not save it: the close is the save a user can count on.
    say ("The session cannot be saved to " + getFile().getFullPathName().quoted() + ": " + why + ". It is saved again when the program closes; unless the file can be written there by then, the settings of this session are not kept.");
    return false;
}

void StandaloneSessionFile::say (const juce::String& message) const
{
    if (report != nullptr)
        report (message);
}
} // namespace sonaplex::platform
