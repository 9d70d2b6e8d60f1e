#include "LogSpool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace vesk
{
namespace
{
    // A slot's word: the text's number (from 1) shifted by three, and its state. A text being
    // written is still kept, marked with where it goes.
    constexpr std::uint64_t freeSlot = 0, filling = 1, readyNotice = 2, readyError = 3, writingFlag = 4, stateMask = 7;
    constexpr int numberShift = 3;

    constexpr size_t magicBytes = 8, versionBytes = 2;
    constexpr char magic[magicBytes] = {'V', 'S', 'K', 'S', 'P', 'L', '0', '4'};

    struct Header
    {
        char magic[8];
        std::uint32_t processId;
        std::uint32_t numSlots;
        std::uint32_t slotBytes;
        std::uint32_t reserved;
    };

    struct Slot
    {
        std::atomic<std::uint64_t> word;
        std::uint64_t queuedAtNs; // the system clock's, to order the texts of several spools
        // Where the text goes, while it is being written.
        std::uint64_t logDevice;
        std::uint64_t logInode;
        std::uint64_t logOffset;
        std::uint32_t nameBytes;
        std::uint32_t textBytes;
        char name[LogSpool::maxNameBytes + 8];
        char text[LogSpool::maxTextBytes];
    };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "a word another process reads must be a plain one");
    static_assert (sizeof (Slot) % alignof (Slot) == 0);

    // What a mark or a release changes: the word and where the text goes.
    constexpr size_t slotStartBytes = offsetof (Slot, nameBytes);

    constexpr size_t headerBytes = 64;
    constexpr size_t slotsBytes = (size_t) LogSpool::numSlots * sizeof (Slot);
    constexpr size_t fileBytes = headerBytes + slotsBytes;

    bool isReady (std::uint64_t word) noexcept
    {
        return (word & (stateMask & ~writingFlag)) >= readyNotice;
    }

    bool isWriting (std::uint64_t word) noexcept
    {
        return isReady (word) && (word & writingFlag) != 0;
    }

    bool isErrorWord (std::uint64_t word) noexcept
    {
        return (word & 1) != 0;
    }

    // A log's name in the spool's folder: whatever a spool holds, the text it leaves goes to a
    // log beside it, never to another of the folder's files (the settings) or anywhere else.
    bool isSafeName (const char* name, size_t bytes) noexcept
    {
        constexpr char suffix[] = ".log";
        constexpr auto suffixBytes = sizeof (suffix) - 1;
        return bytes > suffixBytes && bytes <= LogSpool::maxNameBytes && std::memchr (name, '/', bytes) == nullptr
               && std::memchr (name, '\0', bytes) == nullptr && std::memcmp (name + bytes - suffixBytes, suffix, suffixBytes) == 0;
    }

    std::string randomPart()
    {
        std::uint64_t value = 0;
        if (::getrandom (&value, sizeof (value), GRND_NONBLOCK) != (ssize_t) sizeof (value))
            value = (std::uint64_t) std::chrono::steady_clock::now().time_since_epoch().count() ^ (std::uint64_t) (uintptr_t) &value;
        char hex[17];
        for (int i = 0; i < 16; ++i)
            hex[i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xf];
        hex[16] = '\0';
        return hex;
    }

    struct Descriptor
    {
        int fd;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
    };

    bool lockAtOnce (int fd)
    {
        for (;;)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EINTR)
                return false;
        }
    }

    bool readWhole (int fd, void* data, size_t size, off_t offset)
    {
        auto* at = static_cast<char*> (data);
        while (size > 0)
        {
            const auto read = ::pread (fd, at, size, offset);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                return false;
            at += read;
            size -= static_cast<size_t> (read);
            offset += read;
        }
        return true;
    }

    bool writeWhole (int fd, const void* data, size_t size, off_t offset)
    {
        const auto* at = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto written = ::pwrite (fd, at, size, offset);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                if (written == 0)
                    errno = EIO;
                return false;
            }
            at += written;
            size -= static_cast<size_t> (written);
            offset += written;
        }
        return true;
    }

    // File systems that write a file's taken blocks where they are: a store into a mapped page of
    // such a file needs no new block. Those that copy on write (btrfs, ZFS, bcachefs), log as they
    // write (F2FS), or answer over a network (NFS, FUSE, CIFS: a page fault can wait for a server
    // that went away) can need one at any store, and a store that gets none kills the process.
    bool keepsBlocksInPlace (const std::string& folder, int& failure)
    {
        struct statfs info
        {
        };
        if (::statfs (folder.c_str(), &info) != 0)
        {
            failure = errno;
            return false;
        }
        switch ((unsigned long) info.f_type)
        {
            case EXT4_SUPER_MAGIC: // ext2 and ext3 too
            case XFS_SUPER_MAGIC:
            case TMPFS_MAGIC:
                return true;
            default:
                failure = EOPNOTSUPP;
                return false;
        }
    }

    // Whether the spool's text is in the log at its mark: the process that wrote it died
    // before it released it.
    bool isInItsLog (int folderFd, const Slot& slot) noexcept
    {
        const std::string name (slot.name, slot.nameBytes);
        const Descriptor log{::openat (folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        struct stat info
        {
        };
        if (log.fd < 0 || ::fstat (log.fd, &info) != 0 || !S_ISREG (info.st_mode) || (std::uint64_t) info.st_dev != slot.logDevice
            || (std::uint64_t) info.st_ino != slot.logInode)
            return false;
        // A text kept cut ends with a line end of its own, which the log does not hold there.
        const auto bytes = slot.textBytes == LogSpool::maxTextBytes ? slot.textBytes - 2 : slot.textBytes;
        if (bytes == 0 || slot.logOffset + bytes > (std::uint64_t) info.st_size)
            return false;
        std::string written (bytes, '\0');
        return readWhole (log.fd, written.data(), bytes, (off_t) slot.logOffset) && std::memcmp (written.data(), slot.text, bytes) == 0;
    }
} // namespace

std::unique_ptr<LogSpool> LogSpool::make (const std::string& folder, int& failure)
{
    failure = 0;
    if (folder.empty() || folder.front() != '/')
    {
        failure = EINVAL;
        return nullptr;
    }
    if (!keepsBlocksInPlace (folder, failure))
        return nullptr;

    // Made under a name no other process adopts, and named as a spool only once it is locked and whole.
    const auto path = folder + "/" + namePrefix + std::to_string (::getpid()) + "-" + randomPart();
    const auto newPath = path + ".new";
    const auto fd = ::open (newPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        failure = errno;
        return nullptr;
    }

    void* mapping = MAP_FAILED;
    const auto fail = [&]() -> std::unique_ptr<LogSpool>
    {
        failure = errno != 0 ? errno : EIO;
        if (mapping != MAP_FAILED)
            ::munmap (mapping, fileBytes);
        ::unlink (newPath.c_str());
        ::close (fd);
        return nullptr;
    };

    // Without a lock that says this process lives, another could take the spool for a dead one's.
    if (!lockAtOnce (fd))
        return fail();
    // Every block is taken now, on the writer's thread, and each answer is looked at: a text kept
    // later only writes memory, which needs no block the disk could refuse. No emulation by
    // writes (glibc's posix_fallocate) where the file system cannot take blocks ahead.
    for (;;)
    {
        if (::fallocate (fd, 0, 0, (off_t) fileBytes) == 0)
            break;
        if (errno != EINTR)
            return fail();
    }
    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0)
        return fail();
    if (info.st_size != (off_t) fileBytes || (std::uint64_t) info.st_blocks * 512 < fileBytes)
    {
        errno = ENOSPC;
        return fail();
    }

    // Its first state is written by plain calls, whose failure is an answer, not a signal.
    std::vector<unsigned char> image (fileBytes, 0);
    Header header{};
    std::memcpy (header.magic, magic, sizeof (magic));
    header.processId = (std::uint32_t)::getpid();
    header.numSlots = (std::uint32_t) numSlots;
    header.slotBytes = (std::uint32_t) sizeof (Slot);
    std::memcpy (image.data(), &header, sizeof (header));
    if (!writeWhole (fd, image.data(), image.size(), 0))
        return fail();

    mapping = ::mmap (nullptr, fileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED || ::rename (newPath.c_str(), path.c_str()) != 0)
        return fail();
    auto spool = std::unique_ptr<LogSpool> (new LogSpool (path, fd, mapping, 1));
    spool->processId = (int) header.processId;
    return spool;
}

LogSpool::LogSpool (std::string pathToUse, int fdToUse, void* mappingToUse, std::uint64_t firstNumber)
    : path (std::move (pathToUse))
    , fd (fdToUse)
    , mapping (mappingToUse)
    , holder ((int) ::getpid())
    , nextNumber (firstNumber)
{
}

LogSpool::~LogSpool()
{
    if (mapping != nullptr)
        ::munmap (mapping, fileBytes);
    ::close (fd);
}

unsigned char* LogSpool::slotBytes (int index) const noexcept
{
    auto* slots = mapping != nullptr ? static_cast<unsigned char*> (mapping) + headerBytes : const_cast<unsigned char*> (copy.data());
    return slots + (size_t) index * sizeof (Slot);
}

namespace
{
    Slot& slotAt (unsigned char* bytes) noexcept
    {
        return *reinterpret_cast<Slot*> (bytes);
    }
} // namespace

// An adopted spool's slot, as changed in the copy, goes back to its file.
bool LogSpool::writeSlotStart (int index, size_t bytes) noexcept
{
    return writeWhole (fd, slotBytes (index), bytes, (off_t) (headerBytes + (size_t) index * sizeof (Slot)));
}

LogSpool::Claim LogSpool::keep (const std::string& fileName, const std::string& text, std::uint64_t queuedAtNs, bool isError) noexcept
{
    if (isAdopted() || !isSafeName (fileName.data(), fileName.size()) || ::getpid() != holder)
        return 0;

    const auto wordAt = [this] (int i) -> std::atomic<std::uint64_t>&
    { return slotAt (slotBytes (i)).word; };
    int index = -1;
    for (int i = 0; i < numSlots && index < 0; ++i)
    {
        const auto at = (nextSlot + i) % numSlots;
        if (wordAt (at).load (std::memory_order_relaxed) == freeSlot)
            index = at;
    }

    // Full: the newest texts explain a crash best; errors before notices. A text being written
    // is not taken.
    const auto findOldest = [&wordAt] (std::uint64_t state)
    {
        int oldest = -1;
        std::uint64_t oldestWord = 0;
        for (int i = 0; i < numSlots; ++i)
        {
            const auto word = wordAt (i).load (std::memory_order_relaxed);
            if ((word & stateMask) == state && (oldest < 0 || word < oldestWord))
            {
                oldest = i;
                oldestWord = word;
            }
        }
        return oldest;
    };
    if (index < 0)
        index = findOldest (readyNotice);
    if (index < 0 && isError)
        index = findOldest (readyError);
    if (index < 0)
        return 0;

    auto& slot = slotAt (slotBytes (index));
    const auto number = nextNumber;
    // A process that dies while the slot fills leaves it filling, which no process adopting it
    // reads: never a word that says ready over a text half replaced. The one who reads the slot
    // reads it after the death, once every store made before it has landed: only the compiler
    // could put the text's stores before this one. Taken only as it was seen: the writer may
    // have marked it meanwhile.
    auto seen = slot.word.load (std::memory_order_relaxed);
    if (seen != freeSlot && (seen & stateMask) != readyNotice && (seen & stateMask) != readyError)
        return 0;
    if (!slot.word.compare_exchange_strong (seen, (number << numberShift) | filling, std::memory_order_relaxed))
        return 0;
    ++nextNumber;
    nextSlot = (index + 1) % numSlots;
    std::atomic_signal_fence (std::memory_order_seq_cst);

    slot.queuedAtNs = queuedAtNs;
    slot.nameBytes = (std::uint32_t) fileName.size();
    std::memcpy (slot.name, fileName.data(), fileName.size());
    const auto textBytes = std::min (text.size(), maxTextBytes);
    std::memcpy (slot.text, text.data(), textBytes);
    // A cut text still ends its line, as the whole one did.
    if (textBytes < text.size() && textBytes >= 2)
    {
        const auto endsWithReturn = text.size() >= 2 && text[text.size() - 2] == '\r';
        slot.text[textBytes - 2] = endsWithReturn ? '\r' : '\n';
        slot.text[textBytes - 1] = '\n';
    }
    slot.textBytes = (std::uint32_t) textBytes;
    slot.word.store ((number << numberShift) | (isError ? readyError : readyNotice), std::memory_order_release);
    return number * (Claim) numSlots + (Claim) index;
}

bool LogSpool::markWriting (Claim claim, std::uint64_t device, std::uint64_t inode, std::uint64_t offset) noexcept
{
    if (claim == 0 || ::getpid() != holder)
        return false;
    const auto index = (int) (claim % numSlots);
    auto& slot = slotAt (slotBytes (index));
    auto seen = slot.word.load (std::memory_order_relaxed);
    if ((seen >> numberShift) != claim / numSlots || !isReady (seen) || isWriting (seen))
        return false;
    // Where it goes lands before the word that says it goes there.
    slot.logDevice = device;
    slot.logInode = inode;
    slot.logOffset = offset;
    std::atomic_signal_fence (std::memory_order_seq_cst);
    if (!slot.word.compare_exchange_strong (seen, seen | writingFlag, std::memory_order_release))
        return false;
    if (isAdopted() && !writeSlotStart (index, slotStartBytes))
    {
        slot.word.store (seen, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void LogSpool::unmarkWriting (Claim claim) noexcept
{
    if (claim == 0 || ::getpid() != holder)
        return;
    const auto index = (int) (claim % numSlots);
    auto& word = slotAt (slotBytes (index)).word;
    auto seen = word.load (std::memory_order_relaxed);
    if ((seen >> numberShift) != claim / numSlots || !isWriting (seen))
        return;
    if (word.compare_exchange_strong (seen, seen & ~writingFlag, std::memory_order_release) && isAdopted())
        writeSlotStart (index, sizeof (std::uint64_t));
}

bool LogSpool::release (Claim claim) noexcept
{
    if (claim == 0 || ::getpid() != holder)
        return true;
    const auto index = (int) (claim % numSlots);
    auto& word = slotAt (slotBytes (index)).word;
    auto seen = word.load (std::memory_order_relaxed);
    // Taken by a newer text meanwhile: that one stays.
    if ((seen >> numberShift) != claim / numSlots || !isReady (seen) || !word.compare_exchange_strong (seen, freeSlot, std::memory_order_release))
        return true;
    if (!isAdopted() || writeSlotStart (index, sizeof (std::uint64_t)))
        return true;
    // The next process would append it again: the spool goes, whatever else it holds.
    remove();
    std::fill (copy.begin(), copy.end(), 0);
    return false;
}

std::vector<LogSpool::Kept> LogSpool::getKept() const
{
    std::vector<std::pair<std::uint64_t, Kept>> found;
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = slotAt (slotBytes (i));
        const auto word = slot.word.load (std::memory_order_acquire);
        // Another process's spool is whatever its file holds: only what is whole is taken.
        if (!isReady (word) || slot.textBytes > maxTextBytes || !isSafeName (slot.name, slot.nameBytes))
            continue;
        Kept kept;
        kept.claim = (word >> numberShift) * (Claim) numSlots + (Claim) i;
        kept.fileName.assign (slot.name, slot.nameBytes);
        kept.text.assign (slot.text, slot.textBytes);
        kept.queuedAtNs = slot.queuedAtNs;
        kept.isError = isErrorWord (word);
        found.emplace_back (word >> numberShift, std::move (kept));
    }
    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b)
               { return a.first < b.first; });
    std::vector<Kept> texts;
    for (auto& f : found)
        texts.push_back (std::move (f.second));
    return texts;
}

int LogSpool::getNumKept() const noexcept
{
    int count = 0;
    for (int i = 0; i < numSlots; ++i)
        count += isReady (slotAt (slotBytes (i)).word.load (std::memory_order_relaxed)) ? 1 : 0;
    return count;
}

int LogSpool::getProcessId() const noexcept
{
    return processId;
}

void LogSpool::remove()
{
    ::unlink (path.c_str());
}

std::vector<std::unique_ptr<LogSpool>> LogSpool::adoptLeft (const std::string& folder, int maxSpools)
{
    std::vector<std::unique_ptr<LogSpool>> adopted;
    auto* listing = ::opendir (folder.c_str());
    if (listing == nullptr)
        return adopted;
    std::vector<std::string> names;
    const std::string prefix (namePrefix);
    while (const auto* entry = ::readdir (listing))
        if (std::strncmp (entry->d_name, prefix.data(), prefix.size()) == 0)
            names.emplace_back (entry->d_name);
    const auto folderFd = ::dirfd (listing);

    for (const auto& name : names)
    {
        if ((int) adopted.size() >= maxSpools)
            break;
        Descriptor spool{::openat (folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        struct stat info
        {
        };
        // Another user's is none of this program's.
        if (spool.fd < 0 || ::fstat (spool.fd, &info) != 0 || !S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // Locked: its process lives, or another adopted it. Unlinked once locked: another
        // adopted it and wrote it all while this one waited to look.
        if (!lockAtOnce (spool.fd) || ::fstat (spool.fd, &info) != 0 || info.st_nlink == 0)
            continue;

        const auto isUnfinished = name.size() > 4 && name.compare (name.size() - 4, 4, ".new") == 0;
        // Its process ended before it was ready: it holds nothing. Another name of the file (a
        // hard link from elsewhere) is no spool this program made: only the name here goes.
        if (isUnfinished || info.st_nlink != 1)
        {
            ::unlinkat (folderFd, name.c_str(), 0);
            continue;
        }

        Header header{};
        const auto hasHeader = info.st_size >= (off_t) sizeof (header) && readWhole (spool.fd, &header, sizeof (header), 0);
        if (!hasHeader && info.st_size >= (off_t) sizeof (header))
            continue; // unreadable now (a failing disk): looked at again by the next process
        // Another version's spool is left as it is, for that version; one of this version's cut
        // short, or anything else under a spool's name, holds nothing that can be read.
        const auto isThisKind = hasHeader && std::memcmp (header.magic, magic, magicBytes - versionBytes) == 0;
        const auto isThisVersion = isThisKind && std::memcmp (header.magic, magic, magicBytes) == 0;
        if (isThisKind && !isThisVersion)
            continue;
        if (!isThisVersion || info.st_size != (off_t) fileBytes || header.numSlots != (std::uint32_t) numSlots
            || header.slotBytes != (std::uint32_t) sizeof (Slot))
        {
            ::unlinkat (folderFd, name.c_str(), 0);
            continue;
        }

        // Read, never mapped: a page the disk could not give would kill the process.
        std::unique_ptr<LogSpool> left (new LogSpool (folder + "/" + name, spool.fd, nullptr, 1));
        spool.fd = -1;
        left->processId = (int) header.processId;
        left->copy.assign (slotsBytes, 0);
        if (!readWhole (left->fd, left->copy.data(), slotsBytes, (off_t) headerBytes))
            continue;

        // A text marked as being written that is in its log was written: its process died before
        // it released it. One that is not waits again.
        std::uint64_t highest = 0;
        for (int i = 0; i < numSlots; ++i)
        {
            auto& slot = slotAt (left->slotBytes (i));
            const auto word = slot.word.load (std::memory_order_relaxed);
            highest = std::max (highest, word >> numberShift);
            if (!isWriting (word))
                continue;
            const auto isSafe = slot.textBytes <= maxTextBytes && isSafeName (slot.name, slot.nameBytes);
            if (isSafe && isInItsLog (folderFd, slot))
                left->release ((word >> numberShift) * (Claim) numSlots + (Claim) i);
            else
                slot.word.store (word & ~writingFlag, std::memory_order_relaxed);
        }
        left->nextNumber = highest + 1;
        // Released all (or could not be released, and deleted): nothing left to write.
        if (left->getNumKept() == 0)
        {
            left->remove();
            continue;
        }
        adopted.push_back (std::move (left));
    }
    ::closedir (listing);
    return adopted;
}
} // namespace vesk
