#include "CheckedFileWrite.h"

#include <platform/PlatformFolders.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // Delayed allocation can report a full disk only when the data reach it: sync before closing.
    Outcome finishWrite (int fd, const juce::File& target)
    {
        if (::fsync (fd) != 0 && errno != EINVAL)
        {
            const auto code = errno;
            ::close (fd);
            return failure (code, "cannot write " + target.getFullPathName());
        }
        if (::close (fd) != 0)
            return failure (errno, "cannot write " + target.getFullPathName());
        return {};
    }

    // Opens target for writing; a regular file only when regularOnly. A symbolic link there is
    // written through only to something that exists: created through the link, its target would
    // appear wherever the link leads, outside the folders the program writes in. A missing file is
    // created with O_EXCL, which follows no link put there meanwhile. Returns the descriptor, or -1
    // with outcome saying why.
    int openForWriting (const juce::File& target, int flags, bool regularOnly, Outcome& outcome)
    {
        const auto path = target.getFullPathName().toStdString();
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            struct stat entry
            {
            };
            const auto present = ::lstat (path.c_str(), &entry) == 0;
            struct stat reached
            {
            };
            // Writing into a FIFO would wait for a reader: regular files only.
            if (regularOnly && present && ::stat (path.c_str(), &reached) == 0 && !S_ISREG (reached.st_mode))
            {
                outcome = {false, false, "cannot write " + target.getFullPathName() + ": not a regular file"};
                return -1;
            }
            if (present && S_ISLNK (entry.st_mode) && ::access (path.c_str(), F_OK) != 0)
            {
                outcome = {false, false, "cannot write " + target.getFullPathName() + ": it is a broken symbolic link to " + target.getLinkedTarget().getFullPathName() + ", whose target is not made there"};
                return -1;
            }

            const auto fd = ::open (path.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (present ? 0 : O_CREAT | O_EXCL), 0644);
            if (fd < 0 && ((present && errno == ENOENT) || (!present && errno == EEXIST)))
                continue; // the entry came or went in between: looked at again
            if (fd < 0)
            {
                outcome = failure (errno, "cannot write " + target.getFullPathName());
                return -1;
            }
            if (regularOnly && (::fstat (fd, &reached) != 0 || !S_ISREG (reached.st_mode)))
            {
                ::close (fd);
                outcome = {false, false, "cannot write " + target.getFullPathName() + ": not a regular file"};
                return -1;
            }
            return fd;
        }
        outcome = {false, false, "cannot write " + target.getFullPathName() + ": it changed while it was opened"};
        return -1;
    }

    Outcome writeText (const juce::File& target, const juce::String& text, int flags)
    {
        Outcome opened;
        const auto fd = openForWriting (target, flags, true, opened);
        if (fd < 0)
            return opened;

        const auto utf8 = text.toUTF8();
        if (!writeAll (fd, utf8.getAddress(), utf8.sizeInBytes() - 1))
        {
            const auto code = errno;
            ::close (fd);
            return failure (code, "cannot write " + target.getFullPathName());
        }
        return finishWrite (fd, target);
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
    const auto out = openForWriting (target, O_TRUNC, false, opened);
    if (out < 0)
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
            ::close (out);
            return {false, false, "stopped while copying " + source.getFullPathName(), true};
        }
        const auto got = ::read (in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            const auto code = errno;
            ::close (in);
            ::close (out);
            return failure (code, "cannot read " + source.getFullPathName());
        }
        if (got == 0)
            break;
        if (!writeAll (out, buffer.data(), static_cast<size_t> (got)))
        {
            const auto code = errno;
            ::close (in);
            ::close (out);
            return failure (code, "cannot write " + target.getFullPathName());
        }
    }
    ::close (in);
    return finishWrite (out, target);
}

Outcome CheckedFileWrite::replaceWithText (const juce::File& target, const juce::String& text)
{
    return writeText (target, text, O_TRUNC);
}

Outcome CheckedFileWrite::appendText (const juce::File& target, const juce::String& text)
{
    return writeText (target, text, O_APPEND);
}
} // namespace corpusmaker
