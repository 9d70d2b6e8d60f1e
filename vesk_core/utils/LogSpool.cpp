#include "LogSpool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vesk
{
namespace
{
    // A slot's word: the text's number (from 1) shifted by two, and its state.
    constexpr std::uint64_t freeSlot = 0, filling = 1, readyNotice = 2, readyError = 3, stateMask = 3;

    constexpr char magic[8] = {'V', 'S', 'K', 'S', 'P', 'L', '0', '3'};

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
        std::uint32_t nameBytes;
        std::uint32_t textBytes;
        char name[LogSpool::maxNameBytes + 8];
        char text[LogSpool::maxTextBytes];
    };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "a word another process reads must be a plain one");
    static_assert (sizeof (Slot) % alignof (Slot) == 0);

    constexpr size_t headerBytes = 64;
    constexpr size_t fileBytes = headerBytes + (size_t) LogSpool::numSlots * sizeof (Slot);

    Slot* slotsIn (void* mapping) noexcept
    {
        return reinterpret_cast<Slot*> (static_cast<char*> (mapping) + headerBytes);
    }

    bool isReady (std::uint64_t word) noexcept
    {
        return (word & stateMask) >= readyNotice;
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

    bool readWhole (int fd, char* data, size_t size)
    {
        for (off_t offset = 0; size > 0;)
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

    Header readHeader (const void* mapping) noexcept
    {
        Header header{};
        std::memcpy (&header, mapping, sizeof (header));
        return header;
    }
} // namespace

std::unique_ptr<LogSpool> LogSpool::make (const std::string& folder)
{
    if (folder.empty() || folder.front() != '/')
        return nullptr;

    // Made under a name no other process adopts, and named as a spool only once it is locked and whole.
    const auto path = folder + "/" + namePrefix + std::to_string (::getpid()) + "-" + randomPart();
    const auto newPath = path + ".new";
    const auto fd = ::open (newPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;

    void* mapping = MAP_FAILED;
    const auto fail = [&]() -> std::unique_ptr<LogSpool>
    {
        if (mapping != MAP_FAILED)
            ::munmap (mapping, fileBytes);
        ::unlink (newPath.c_str());
        ::close (fd);
        return nullptr;
    };

    // Without a lock that says this process lives, another could take the spool for a dead one's.
    if (!lockAtOnce (fd) || ::ftruncate (fd, (off_t) fileBytes) != 0)
        return fail();
    // The blocks are taken now, on the writer's thread: a text kept later only writes memory.
    ::posix_fallocate (fd, 0, (off_t) fileBytes);
    mapping = ::mmap (nullptr, fileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED)
        return fail();

    std::memset (mapping, 0, fileBytes);
    auto* slots = slotsIn (mapping);
    for (int i = 0; i < numSlots; ++i)
        new (&slots[i].word) std::atomic<std::uint64_t> (freeSlot);
    Header header{};
    std::memcpy (header.magic, magic, sizeof (magic));
    header.processId = (std::uint32_t)::getpid();
    header.numSlots = (std::uint32_t) numSlots;
    header.slotBytes = (std::uint32_t) sizeof (Slot);
    std::memcpy (mapping, &header, sizeof (header));

    if (::rename (newPath.c_str(), path.c_str()) != 0)
        return fail();
    return std::unique_ptr<LogSpool> (new LogSpool (path, fd, mapping, 1));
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
    ::munmap (mapping, fileBytes);
    ::close (fd);
}

LogSpool::Claim LogSpool::keep (const std::string& fileName, const std::string& text, std::uint64_t queuedAtNs, bool isError) noexcept
{
    if (!isSafeName (fileName.data(), fileName.size()) || ::getpid() != holder)
        return 0;

    auto* slots = slotsIn (mapping);
    int index = -1;
    for (int i = 0; i < numSlots && index < 0; ++i)
    {
        const auto at = (nextSlot + i) % numSlots;
        if (slots[at].word.load (std::memory_order_relaxed) == freeSlot)
            index = at;
    }

    // Full: the newest texts explain a crash best; errors before notices.
    const auto findOldest = [slots] (std::uint64_t state)
    {
        int oldest = -1;
        std::uint64_t oldestWord = 0;
        for (int i = 0; i < numSlots; ++i)
        {
            const auto word = slots[i].word.load (std::memory_order_relaxed);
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

    nextSlot = (index + 1) % numSlots;
    const auto number = nextNumber++;
    auto& slot = slots[index];
    // A process that dies while the slot fills leaves it filling, which no process adopting it
    // reads: never a word that says ready over a text half replaced. The one who reads the slot
    // reads it after the death, once every store made before it has landed: only the compiler
    // could put the text's stores before this one.
    slot.word.store ((number << 2) | filling, std::memory_order_relaxed);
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
    slot.word.store ((number << 2) | (isError ? readyError : readyNotice), std::memory_order_release);
    return number * (Claim) numSlots + (Claim) index;
}

void LogSpool::release (Claim claim) noexcept
{
    if (claim == 0 || ::getpid() != holder)
        return;
    auto& word = slotsIn (mapping)[claim % numSlots].word;
    const auto seen = word.load (std::memory_order_relaxed);
    // Taken by a newer text meanwhile: that one stays.
    if ((seen >> 2) == claim / numSlots && isReady (seen))
        word.store (freeSlot, std::memory_order_release);
}

std::vector<LogSpool::Kept> LogSpool::getKept() const
{
    const auto* slots = slotsIn (mapping);
    std::vector<std::pair<std::uint64_t, Kept>> found;
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = slots[i];
        const auto word = slot.word.load (std::memory_order_acquire);
        // Another process's spool is whatever its file holds: only what is whole is taken.
        if (!isReady (word) || slot.textBytes > maxTextBytes || !isSafeName (slot.name, slot.nameBytes))
            continue;
        Kept kept;
        kept.claim = (word >> 2) * (Claim) numSlots + (Claim) i;
        kept.fileName.assign (slot.name, slot.nameBytes);
        kept.text.assign (slot.text, slot.textBytes);
        kept.queuedAtNs = slot.queuedAtNs;
        kept.isError = (word & stateMask) == readyError;
        found.emplace_back (word >> 2, std::move (kept));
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
    const auto* slots = slotsIn (mapping);
    int count = 0;
    for (int i = 0; i < numSlots; ++i)
        count += isReady (slots[i].word.load (std::memory_order_relaxed)) ? 1 : 0;
    return count;
}

int LogSpool::getProcessId() const noexcept
{
    return (int) readHeader (mapping).processId;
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
        if (spool.fd < 0 || ::fstat (spool.fd, &info) != 0 || !S_ISREG (info.st_mode))
            continue;
        // Locked: its process lives, or another adopted it. Unlinked once locked: another
        // adopted it and wrote it all while this one waited to look.
        if (!lockAtOnce (spool.fd) || ::fstat (spool.fd, &info) != 0 || info.st_nlink == 0)
            continue;

        const auto isUnfinished = name.size() > 4 && name.compare (name.size() - 4, 4, ".new") == 0;
        if (isUnfinished)
        {
            // Its process ended before it was ready: it holds nothing.
            ::unlinkat (folderFd, name.c_str(), 0);
            continue;
        }
        // Another kind of spool (another version's) is left as it is.
        Header header{};
        if (info.st_size != (off_t) fileBytes || !readWhole (spool.fd, reinterpret_cast<char*> (&header), sizeof (header))
            || std::memcmp (header.magic, magic, sizeof (magic)) != 0 || header.numSlots != (std::uint32_t) numSlots
            || header.slotBytes != (std::uint32_t) sizeof (Slot))
            continue;
        auto* const mapping = ::mmap (nullptr, fileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, spool.fd, 0);
        if (mapping == MAP_FAILED)
            continue;

        // The slots' numbers go on from the highest there, should a text be kept in it again.
        std::uint64_t highest = 0;
        const auto* slots = slotsIn (mapping);
        for (int i = 0; i < numSlots; ++i)
            highest = std::max (highest, slots[i].word.load (std::memory_order_relaxed) >> 2);
        adopted.emplace_back (new LogSpool (folder + "/" + name, std::exchange (spool.fd, -1), mapping, highest + 1));
    }
    ::closedir (listing);
    return adopted;
}
} // namespace vesk
