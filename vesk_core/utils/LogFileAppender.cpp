#include "LogFileAppender.h"

#include <platform/ResolvedPlace.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk
{
namespace
{
    struct Descriptor
    {
        const int fd;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
    };

    enum class Lock
    {
        held, // released when the descriptor closes
        takenElsewhere,
        unsupported // a file system without locks: appends are whole all the same
    };

    // Never waits: a writer stopped while it holds the lock (a host paused in a debugger, a
    // program that keeps it) must not hold anyone here.
    Lock tryLockExclusively (int fd)
    {
        for (;;)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                return Lock::held;
            if (errno == EINTR)
                continue;
            return errno == EWOULDBLOCK ? Lock::takenElsewhere : Lock::unsupported;
        }
    }

    // Written bytes of data, however far it got; errno says why when short.
    size_t writeAsFarAsPossible (int fd, const char* data, size_t size)
    {
        size_t done = 0;
        while (done < size)
        {
            const auto written = ::write (fd, data + done, size - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                if (written == 0)
                    errno = ENOSPC;
                break;
            }
            done += static_cast<size_t> (written);
        }
        return done;
    }

    bool readAll (int fd, char* data, size_t size, off_t offset)
    {
        while (size > 0)
        {
            const auto read = ::pread (fd, data, size, offset);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                return false;
            data += read;
            size -= static_cast<size_t> (read);
            offset += read;
        }
        return true;
    }

    // The kept tail is written over the file's start, then the rest cut off: a writer that dies
    // half-way leaves the tail and some old text, never an empty log. Done with appending switched
    // off, since a descriptor opened for appending writes at the end wherever it is told to.
    void keepLast (int fd, off_t size, off_t keptBytes)
    {
        std::vector<char> tail (static_cast<size_t> (keptBytes));
        if (!readAll (fd, tail.data(), tail.size(), size - keptBytes))
            return;

        // From the first line break on, as JUCE's file logger trims.
        size_t start = 0;
        while (start < tail.size() && tail[start] != '\n' && tail[start] != '\r')
            ++start;

        const auto flags = ::fcntl (fd, F_GETFL);
        if (flags < 0 || ::fcntl (fd, F_SETFL, flags & ~O_APPEND) != 0)
            return;

        const auto kept = tail.size() - start;
        auto offset = off_t{0};
        auto isWhole = true;
        for (auto* data = tail.data() + start; offset < static_cast<off_t> (kept);)
        {
            const auto written = ::pwrite (fd, data + offset, kept - static_cast<size_t> (offset), offset);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                isWhole = false;
                break;
            }
            offset += written;
        }
        if (isWhole)
        {
            [[maybe_unused]] const auto cut = ::ftruncate (fd, static_cast<off_t> (kept));
        }
        ::fcntl (fd, F_SETFL, flags);
    }
} // namespace

LogFileAppender::LogFileAppender (juce::int64 trimAbove)
    : trimAboveBytes (trimAbove)
{
}

bool LogFileAppender::isStartOfLogging (dev_t device, ino_t inode, off_t size) const noexcept
{
    return !hasWritten || device != writtenDevice || inode != writtenInode || size < sizeAfterLastText;
}

LogFileAppender::Outcome LogFileAppender::append (const juce::File& file, const juce::String& text, const std::function<juce::String()>& makeHeader, bool makeMissing,
                                                  const std::function<void (dev_t, ino_t, off_t)>& beforeWrite)
{
    const std::lock_guard<std::mutex> guard (lock);

    // The programs write nothing outside their folders: a link there that leads out is the
    // user's file elsewhere, not a log of ours to add to.
    if (!sonaplex::platform::liesWithin (file, file.getParentDirectory(), true))
        return Outcome::noFile;

    const auto path = file.getFullPathName();
    // O_EXCL makes nothing where any entry, a link too, stands.
    if (makeMissing)
        if (const auto made = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644); made >= 0)
            ::close (made);

    // Otherwise never created (no O_CREAT); O_NONBLOCK: a named pipe without a reader fails at
    // once instead of holding the writer until one comes.
    const Descriptor log{::open (path.toRawUTF8(), O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat info
    {
    };
    // A log that is there on a disk that cannot take it now (read-only, failing, full) is no
    // log switched off: its texts wait, and are told at the end.
    if (log.fd < 0 && (errno == EROFS || errno == EIO || errno == ENOSPC || errno == EDQUOT))
        return Outcome::failed;
    if (log.fd < 0 || ::fstat (log.fd, &info) != 0 || !S_ISREG (info.st_mode))
        return Outcome::noFile;

    const auto locked = tryLockExclusively (log.fd);
    if (locked == Lock::takenElsewhere)
        return Outcome::busy;
    const auto isLocked = locked == Lock::held;

    // Looked at again under the lock: another writer may have added to the file meanwhile. A
    // trim of this writer's own is no new start; without the lock there is none, since another
    // writer's text could land between the read of the tail and the cut.
    if (::fstat (log.fd, &info) != 0)
        return Outcome::failed;
    const auto isStart = isStartOfLogging (info.st_dev, info.st_ino, info.st_size);
    if (isLocked && trimAboveBytes >= 0 && info.st_size > trimAboveBytes)
    {
        keepLast (log.fd, info.st_size, static_cast<off_t> (trimAboveBytes));
        if (::fstat (log.fd, &info) != 0)
            return Outcome::failed;
    }
    const auto sizeBefore = info.st_size;

    const auto header = isStart && makeHeader ? makeHeader() : juce::String();
    const auto whole = header + text;
    const auto size = whole.getNumBytesAsUTF8();
    if (beforeWrite)
        beforeWrite (info.st_dev, info.st_ino, sizeBefore + static_cast<off_t> (header.getNumBytesAsUTF8()));
    const auto done = writeAsFarAsPossible (log.fd, whole.toRawUTF8(), size);
    if (done < size)
    {
        // A full disk or a file size limit took part of it: what went out is cut off again, so
        // that the next text does not join it. Under the lock no other writer of ours wrote
        // after it; without one, only while the file still ends with it.
        const auto failure = errno;
        if (done > 0 && (isLocked || (::fstat (log.fd, &info) == 0 && info.st_size == sizeBefore + static_cast<off_t> (done))))
        {
            [[maybe_unused]] const auto cut = ::ftruncate (log.fd, sizeBefore);
        }
        errno = failure;
        return Outcome::failed;
    }

    if (::fstat (log.fd, &info) == 0)
    {
        hasWritten = true;
        writtenDevice = info.st_dev;
        writtenInode = info.st_ino;
        sizeAfterLastText = info.st_size;
    }
    return Outcome::written;
}
} // namespace vesk
