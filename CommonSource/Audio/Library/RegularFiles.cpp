/*
 * Answers questions about a path from its stat data, and reads the start of a file once it has
 * proved to be a regular one. Size and regular-file checks go through lookAt, so the test hook
 * sees them; the functions that word messages call stat and lstat directly. Those messages depend
 * on errno, which has to be read before another system call can change it.
 */
#include "RegularFiles.h"

#include <cerrno>
#include <climits>
#include <cstring>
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
    // Release pairs with the acquire in lookAt, so what the installing thread wrote before this is
    // visible to the thread that runs the hook.
    lookHook.store (hook, std::memory_order_release);
}

// stat() with the tests' hook before it: a test can hold a thread inside a look at the disk,
// as a stalled network mount would.
int lookAt (const juce::String& path, struct stat& info)
{
    // Loaded once into a local, so a hook cleared by another thread cannot turn null between the
    // test and the call.
    if (const auto hook = lookHook.load (std::memory_order_acquire))
        hook (path.toRawUTF8());
    return ::stat (path.toRawUTF8(), &info);
}

bool isRegularFile (const juce::File& file)
{
    // Zero counts too: an empty regular file has size 0, while -1 means there is none.
    return regularFileSize (file) >= 0;
}

juce::String whatIsAt (const juce::String& path)
{
    struct stat link;
    if (path.isEmpty() || ::lstat (path.toRawUTF8(), &link) != 0)
        return "nothing";
    // lstat describes the link itself. For anything but a link that is already the answer, so the
    // second look is only made for links.
    struct stat target = link;
    if (S_ISLNK (link.st_mode))
    {
        // Asked before the plain stat, which fails for a loop too and would have it reported as a
        // link that leads nowhere.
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

std::optional<Unreachable> whyUnreachable (const juce::String& path)
{
    struct stat info;
    // ENOENT means the path is simply absent, which is not a reason to report. errno is only
    // consulted when lstat failed.
    if (path.isEmpty() || ::lstat (path.toRawUTF8(), &info) == 0 || errno == ENOENT)
        return std::nullopt;
    // Kept now, because the stat calls below overwrite errno and the final message still needs
    // this value.
    const auto error = errno;
    // The path's folders from the first, each as the system meets it on the way.
    juce::StringArray prefixes;
    juce::String prefix;
    // "/music//lib" gives "/music" and "/music/lib": empty names from doubled slashes are skipped.
    // Going from the shortest prefix on makes the first match the obstacle nearest the root.
    for (const auto& name : juce::StringArray::fromTokens (path, "/", ""))
    {
        if (name.isEmpty())
            continue;
        prefix << "/" << name;
        prefixes.add (prefix);
    }
    const auto nameOf = [] (const juce::String& at)
    { return at.fromLastOccurrenceOf ("/", false, false); };
    switch (error)
    {
        case ENAMETOOLONG:
            // The limit is in bytes, not characters: 200 letters of two UTF-8 bytes each count as
            // 400. Only the last prefix is the library itself; a longer name before it belongs to
            // a folder on the way, which gets its own wording.
            for (const auto& at : prefixes)
                if (const auto bytes = static_cast<int> (nameOf (at).getNumBytesAsUTF8()); bytes > NAME_MAX)
                {
                    const auto limit = " bytes long, longer than a name on disk can be (" + juce::String (NAME_MAX) + " bytes)";
                    if (at == prefixes[prefixes.size() - 1])
                        return Unreachable{"its name is " + juce::String (bytes) + limit, "Choose another library, or give its folder a shorter name."};
                    return Unreachable{"the name of the folder \"" + at + "\" on its way is " + juce::String (bytes) + limit, "Choose another library."};
                }
            // No single name is over the limit, so the path as a whole must be too long.
            return Unreachable{"its path is longer than the system follows", "Move it where its path is shorter, or choose another library."};
        case ELOOP:
            for (const auto& at : prefixes)
                if (struct stat step; ::stat (at.toRawUTF8(), &step) != 0 && errno == ELOOP)
                    return Unreachable{"\"" + at + "\" on its way is a link that loops (following it leads back to it)", "Remove that link, or choose another library."};
            return Unreachable{"a link on its way loops", "Remove that link, or choose another library."};
        case ENOTDIR:
            // The last prefix is left out, since only something before it can stand where a folder
            // is needed.
            for (const auto& at : prefixes)
                if (struct stat step; ::stat (at.toRawUTF8(), &step) == 0 && !S_ISDIR (step.st_mode) && at != prefixes[prefixes.size() - 1])
                    return Unreachable{"\"" + at + "\" on its way is " + whatIsAt (at) + ", not a folder", "Put the folder it stands for in its place, or choose another library."};
            break;
        case EACCES:
            // Looking at an entry needs search permission on the folder holding it, so the folder
            // named is the parent of the first prefix that fails: a failure at "/a/b/c" names
            // "/a/b".
            for (const auto& at : prefixes)
                if (struct stat step; ::stat (at.toRawUTF8(), &step) != 0 && errno == EACCES)
                    return Unreachable{"the folder \"" + at.upToLastOccurrenceOf ("/", false, false) + "\" on its way may not be looked into (permission denied)",
                                       "Let this user read that folder, or choose another library."};
            break;
        default:
            break;
    }
    // Also reached from the cases above that found no culprit, for instance when the disk changed
    // between the looks.
    return Unreachable{"the system refuses to look at it (" + juce::String (std::strerror (error)) + ")", "Choose another library."};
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
    // Checked again on the open descriptor, because the path may have come to name something else
    // after the first check.
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        FileHead read;
        read.fileBytes = static_cast<juce::int64> (info.st_size);
        // Allocates no more than the file holds: a 10-byte file takes 10 bytes even with a
        // maxBytes of 65536.
        read.bytes.resize (std::min (maxBytes, static_cast<size_t> (std::max<off_t> (0, info.st_size))));
        size_t got = 0;
        bool failed = false;
        // pread may deliver less than asked, so each round continues at offset got. A call
        // interrupted by a signal is simply repeated.
        while (got < read.bytes.size())
        {
            const auto n = ::pread (fd, read.bytes.data() + got, read.bytes.size() - got, static_cast<off_t> (got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                // Zero means the file became shorter while being read, and the bytes so far are
                // kept. A negative count is a real error and discards them.
                failed = n < 0;
                break;
            }
            got += static_cast<size_t> (n);
        }
        // Trims the zero-filled rest after an early end. fileBytes keeps the size seen at opening,
        // so it can exceed the bytes held.
        read.bytes.resize (got);
        if (!failed)
            head = std::move (read);
    }
    ::close (fd);
    return head;
}
} // namespace sonaplex::audio::RegularFiles
