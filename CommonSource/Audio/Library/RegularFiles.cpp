#include "RegularFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace sonaplex::audio::RegularFiles
{
namespace
{
    std::atomic<LookHook> lookHook{nullptr};
} // namespace

void setLookHook (LookHook hook) noexcept
{
    lookHook.store (hook, std::memory_order_release);
}

// stat() with the tests' hook before it: a test can hold a thread inside a look at the disk,
// as a stalled network mount would.
int lookAt (const juce::String& path, struct stat& info)
{
    if (const auto hook = lookHook.load (std::memory_order_acquire))
        hook (path.toRawUTF8());
    return ::stat (path.toRawUTF8(), &info);
}

bool isRegularFile (const juce::File& file)
{
    return regularFileSize (file) >= 0;
}

juce::String whatIsAt (const juce::String& path)
{
    struct stat link;
    if (path.isEmpty() || ::lstat (path.toRawUTF8(), &link) != 0)
        return "nothing";
    struct stat target = link;
    if (S_ISLNK (link.st_mode))
    {
        if (isLinkLoop (path))
            return "a link that loops (following it leads back to it)";
        if (::stat (path.toRawUTF8(), &target) != 0)
            return "a link that leads nowhere";
    }
    const auto mode = target.st_mode;
    const juce::String through (S_ISLNK (link.st_mode) ? "a link to " : "");
    if (S_ISREG (mode))
        return through + "a regular file";
    if (S_ISDIR (mode))
        return through + "a folder";
    if (S_ISFIFO (mode))
        return through + "a named pipe (FIFO)";
    if (S_ISSOCK (mode))
        return through + "a socket";
    if (S_ISCHR (mode))
        return through + "a character device";
    if (S_ISBLK (mode))
        return through + "a block device";
    return through + "a special file";
}

bool isLinkLoop (const juce::String& path)
{
    struct stat info;
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) != 0 && errno == ELOOP;
}

juce::int64 regularFileSize (const juce::File& file)
{
    struct stat info;
    if (file.getFullPathName().isEmpty() || lookAt (file.getFullPathName(), info) != 0 || !S_ISREG (info.st_mode))
        return -1;
    return static_cast<juce::int64> (info.st_size);
}

std::optional<FileHead> readHead (const juce::File& file, size_t maxBytes)
{
    if (!isRegularFile (file))
        return std::nullopt;
    // Not blocking in open() should something else have taken the file's place since.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<FileHead> head;
    struct stat info;
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        FileHead read;
        read.fileBytes = static_cast<juce::int64> (info.st_size);
        read.bytes.resize (std::min (maxBytes, static_cast<size_t> (std::max<off_t> (0, info.st_size))));
        size_t got = 0;
        bool failed = false;
        while (got < read.bytes.size())
        {
            const auto n = ::pread (fd, read.bytes.data() + got, read.bytes.size() - got, static_cast<off_t> (got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                failed = n < 0;
                break;
            }
            got += static_cast<size_t> (n);
        }
        read.bytes.resize (got);
        if (!failed)
            head = std::move (read);
    }
    ::close (fd);
    return head;
}
} // namespace sonaplex::audio::RegularFiles
