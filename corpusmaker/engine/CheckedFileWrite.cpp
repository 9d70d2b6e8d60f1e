#include "CheckedFileWrite.h"

#include <platform/FolderHandle.h>
#include <platform/PlatformFolders.h>
#include <platform/ResolvedPlace.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace corpusmaker
{
namespace
{
    using Outcome = CheckedFileWrite::Outcome;

    Outcome failure (int code, const juce::String& what)
    {
        return {false, code == ENOSPC || code == EDQUOT, what + ": " + juce::String (juce::CharPointer_UTF8 (std::strerror (code)))};
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (written == 0)
            {
                errno = ENOSPC; // a write that takes nothing and reports nothing: no room
                return false;
            }
            data += written;
            size -= static_cast<size_t> (written);
        }
        return true;
    }

    // Where a write goes: into target itself, or into a new file in target's folder that is
    // renamed over target once it is whole.
    struct Destination
    {
        int fd = -1;
        sonaplex::platform::FolderHandle folder; // open for a replacement only
        juce::String newName;
    };

    // What a write does where target is a symbolic link leading out of its folder: whatever it
    // leads to is not the program's to write.
    enum class AtALinkLeadingOut
    {
        replaceTheLink, // for a write of the whole file: a file of the program's own takes the link's place
        refuse          // for an append, which would have to carry over what lies there
    };

    bool leadsOutOfItsFolder (const juce::File& target)
    {
        return !sonaplex::platform::liesWithin (target, target.getParentDirectory(), true);
    }

    // A new file in target's folder, made only where nothing stands and never through a link.
    Destination openReplacement (const juce::File& target, Outcome& outcome)
    {
        static std::atomic<unsigned int> made{0};
        Destination destination;
        destination.folder = sonaplex::platform::FolderHandle::open (target.getParentDirectory());
        if (!destination.folder.isOpen())
        {
            outcome = failure (destination.folder.getError(), "cannot write " + target.getFullPathName());
            return destination;
        }
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto name = "." + target.getFileName() + "." + juce::String (::getpid()) + "-" + juce::String (made++) + ".new";
            destination.fd = destination.folder.openFile (name, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY, 0644);
            if (destination.fd >= 0)
            {
                destination.newName = name;
                return destination;
            }
            if (errno != EEXIST)
                break;
        }
        outcome = failure (errno, "cannot write " + target.getFullPathName());
        return destination;
    }

    // Opens target for writing; a regular file only when regularOnly. A symbolic link there is
    // written through only to something that exists in target's folder or below it: created
    // through the link, its target would appear wherever the link leads, and written through, a
    // file outside the folders the program writes in would change. A missing file is created with
    // O_EXCL, which follows no link put there meanwhile. The descriptor is -1 when outcome says why.
    Destination openForWriting (const juce::File& target, int flags, bool regularOnly, AtALinkLeadingOut atALinkLeadingOut, Outcome& outcome)
    {
        const auto path = target.getFullPathName().toStdString();
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            struct stat entry
            {
            };
            const auto present = ::lstat (path.c_str(), &entry) == 0;
            const auto isLink = present && S_ISLNK (entry.st_mode);
            if (isLink && ::access (path.c_str(), F_OK) != 0)
            {
                outcome = {false, false, "cannot write " + target.getFullPathName() + ": it is a broken symbolic link to " + target.getLinkedTarget().getFullPathName() + ", whose target is not made there"};
                return {};
            }
            if (isLink && leadsOutOfItsFolder (target))
            {
                if (atALinkLeadingOut == AtALinkLeadingOut::replaceTheLink)
                    return openReplacement (target, outcome);
                outcome = {false, false, "cannot write " + target.getFullPathName() + ": it is a symbolic link to " + target.getLinkedTarget().getFullPathName() + ", outside its folder " + target.getParentDirectory().getFullPathName() + ", and nothing is written where it leads"};
                return {};
            }
            struct stat reached
            {
            };
            // Writing into a FIFO would wait for a reader: regular files only.
            if (regularOnly && present && ::stat (path.c_str(), &reached) == 0 && !S_ISREG (reached.st_mode))
            {
                outcome = {false, false, "cannot write " + target.getFullPathName() + ": not a regular file"};
                return {};
            }

            // A file that was no link when looked at is opened only if it still is none.
            Destination destination;
            destination.fd = ::open (path.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (present ? (isLink ? 0 : O_NOFOLLOW) : O_CREAT | O_EXCL), 0644);
            if (destination.fd < 0 && ((present && (errno == ENOENT || (!isLink && errno == ELOOP))) || (!present && errno == EEXIST)))
                continue; // the entry came or went or was replaced in between: looked at again
            if (destination.fd < 0)
            {
                outcome = failure (errno, "cannot write " + target.getFullPathName());
                return {};
            }
            if (regularOnly && (::fstat (destination.fd, &reached) != 0 || !S_ISREG (reached.st_mode)))
            {
                ::close (destination.fd);
                outcome = {false, false, "cannot write " + target.getFullPathName() + ": not a regular file"};
                return {};
            }
            return destination;
        }
        outcome = {false, false, "cannot write " + target.getFullPathName() + ": it changed while it was opened"};
        return {};
    }

    // A write given up: a new file made for it goes again, target is left as it stands.
    void abandon (Destination& destination)
    {
        ::close (destination.fd);
        destination.fd = -1;
        if (destination.newName.isNotEmpty())
            destination.folder.removeFile (destination.newName);
    }

    // Delayed allocation can report a full disk only when the data reach it: sync before closing.
    // A new file takes target's place in one rename, so no reader meets half of it.
    Outcome finishWrite (Destination& destination, const juce::File& target)
    {
        if (::fsync (destination.fd) != 0 && errno != EINVAL)
        {
            const auto code = errno;
            abandon (destination);
            return failure (code, "cannot write " + target.getFullPathName());
        }
        const auto closed = ::close (destination.fd) == 0;
        const auto code = errno;
        destination.fd = -1;
        if (destination.newName.isEmpty())
            return closed ? Outcome{} : failure (code, "cannot write " + target.getFullPathName());
        const auto renamed = closed ? destination.folder.rename (destination.newName, destination.folder, target.getFileName()) : code;
        if (renamed == 0)
            return {};
        destination.folder.removeFile (destination.newName);
        return failure (renamed, "cannot write " + target.getFullPathName());
    }

    Outcome writeText (const juce::File& target, const juce::String& text, int flags, AtALinkLeadingOut atALinkLeadingOut)
    {
        Outcome opened;
        auto destination = openForWriting (target, flags, true, atALinkLeadingOut, opened);
        if (destination.fd < 0)
            return opened;

        const auto utf8 = text.toUTF8();
        if (!writeAll (destination.fd, utf8.getAddress(), utf8.sizeInBytes() - 1))
        {
            const auto code = errno;
            abandon (destination);
            return failure (code, "cannot write " + target.getFullPathName());
        }
        return finishWrite (destination, target);
    }
} // namespace

Outcome CheckedFileWrite::createFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return {};
    if (folder.getParentDirectory() != folder)
        if (const auto parent = createFolder (folder.getParentDirectory()); !parent.ok)
            return parent;
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0755) != 0 && !(errno == EEXIST && folder.isDirectory()))
    {
        // Something else holds the name, often a data or config home set to a file by mistake:
        // that is what the user must change, not a folder that "exists".
        if (errno == EEXIST)
        {
            const auto what = sonaplex::platform::describeWhatIsNoFolder (folder);
            return {false, false, folder.getFullPathName() + (what.isNotEmpty() ? " is " + what + ", not a folder" : " is not a folder"), false, true};
        }
        return failure (errno, "cannot create " + folder.getFullPathName());
    }
    return {};
}

Outcome CheckedFileWrite::copyFile (const juce::File& source, const juce::File& target, const std::function<bool()>& shouldStop)
{
    const auto in = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return failure (errno, "cannot read " + source.getFullPathName());
    struct stat info
    {
    };
    if (::fstat (in, &info) != 0 || !S_ISREG (info.st_mode))
    {
        ::close (in);
        return {false, false, "cannot read " + source.getFullPathName() + ": not a regular file"};
    }

    Outcome opened;
    auto out = openForWriting (target, O_TRUNC, false, AtALinkLeadingOut::replaceTheLink, opened);
    if (out.fd < 0)
    {
        ::close (in);
        return opened;
    }

    std::vector<char> buffer (1 << 20);
    for (;;)
    {
        if (shouldStop != nullptr && shouldStop())
        {
            ::close (in);
            abandon (out);
            return {false, false, "stopped while copying " + source.getFullPathName(), true};
        }
        const auto got = ::read (in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            const auto code = errno;
            ::close (in);
            abandon (out);
            return failure (code, "cannot read " + source.getFullPathName());
        }
        if (got == 0)
            break;
        if (!writeAll (out.fd, buffer.data(), static_cast<size_t> (got)))
        {
            const auto code = errno;
            ::close (in);
            abandon (out);
            return failure (code, "cannot write " + target.getFullPathName());
        }
    }
    ::close (in);
    return finishWrite (out, target);
}

Outcome CheckedFileWrite::replaceWithText (const juce::File& target, const juce::String& text)
{
    return writeText (target, text, O_TRUNC, AtALinkLeadingOut::replaceTheLink);
}

Outcome CheckedFileWrite::appendText (const juce::File& target, const juce::String& text)
{
    return writeText (target, text, O_APPEND, AtALinkLeadingOut::refuse);
}
} // namespace corpusmaker
