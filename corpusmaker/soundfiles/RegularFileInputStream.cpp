#include "RegularFileInputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corpusmaker
{
namespace
{
    juce::String errnoText (int code)
    {
        return juce::String (juce::CharPointer_UTF8 (std::strerror (code)));
    }
} // namespace

juce::String RegularFileInputStream::describeSpecialFile (unsigned int mode)
{
    switch (mode & S_IFMT)
    {
        case S_IFREG:
            return {};
        case S_IFIFO:
            return "a FIFO";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFSOCK:
            return "a socket";
        case S_IFDIR:
            return "a folder";
        default:
            return "a special file";
    }
}

RegularFileInputStream::RegularFileInputStream (const juce::File& file)
    : RegularFileInputStream (file.getFullPathName().toStdString())
{
}

RegularFileInputStream::RegularFileInputStream (const std::string& path)
{
    // Checked before opening, so that a device with side effects on open is never opened; then
    // opened without blocking (a FIFO would wait for a writer) and checked again on the descriptor.
    struct stat before
    {
    };
    if (::stat (path.c_str(), &before) != 0)
    {
        error = errnoText (errno);
        return;
    }
    if (!S_ISREG (before.st_mode))
    {
        error = "not a regular file (" + describeSpecialFile (before.st_mode) + ")";
        return;
    }

    const auto opened = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0)
    {
        error = errnoText (errno);
        return;
    }

    struct stat after
    {
    };
    if (::fstat (opened, &after) != 0 || !S_ISREG (after.st_mode))
    {
        error = "not a regular file (" + describeSpecialFile (after.st_mode) + ")";
        ::close (opened);
        return;
    }

    // Regular files ignore O_NONBLOCK, but clear it all the same.
    const auto flags = ::fcntl (opened, F_GETFL);
    if (flags >= 0)
        ::fcntl (opened, F_SETFL, flags & ~O_NONBLOCK);
    ::posix_fadvise (opened, 0, 0, POSIX_FADV_SEQUENTIAL);

    fd = opened;
    size = static_cast<juce::int64> (after.st_size);
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (fd >= 0)
        ::close (fd);
}

int RegularFileInputStream::read (void* destination, int maxBytesToRead)
{
    if (fd < 0 || maxBytesToRead <= 0)
        return 0;

    for (;;)
    {
        const auto got = ::pread (fd, destination, static_cast<size_t> (maxBytesToRead), static_cast<off_t> (position));
        if (got >= 0)
        {
            position += got;
            return static_cast<int> (got);
        }
        if (errno != EINTR)
        {
            readFailed = true;
            error = errnoText (errno);
            return 0;
        }
    }
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    if (fd < 0 || newPosition < 0)
        return false;
    position = newPosition;
    return true;
}
} // namespace corpusmaker
