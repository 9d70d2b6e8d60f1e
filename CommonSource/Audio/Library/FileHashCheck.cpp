#include "FileHashCheck.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vesk_core/messaging/OutlivingStore.h>

#include "FileIdentity.h"
#include "RegularFiles.h"

#include <juce_cryptography/juce_cryptography.h>
#include <sqlite3.h>

namespace sonaplex::audio
{
FileHashCheck::StoredHash FileHashCheck::StoredHash::fromColumn (const DatabaseQuery& query, int column)
{
    StoredHash hash;
    hash.type = query.getType (column);
    if (hash.type == SQLITE_TEXT)
        hash.text = query.getText (column);
    else if (hash.type == SQLITE_INTEGER)
        hash.integer = query.getInt64 (column);
    else if (hash.type == SQLITE_FLOAT)
        hash.real = query.getDouble (column);
    return hash;
}

FileHashCheck::FileHashCheck (const ReadOnlyDatabase& database)
    : numeric (database, "SELECT CAST(?1 AS NUMERIC);")
{
}

namespace
{
    constexpr size_t readChunkBytes = 1 << 18;

    /** A file read start to end in large chunks, each handed to the caller before the digest takes
        it in the small reads it makes: one system call per chunk, not per small read. */
    class ChunkedFileStream : public juce::InputStream
    {
    public:
        ChunkedFileStream (int descriptor, juce::int64 bytes, const std::function<bool()>& check, const FileHashCheck::ChunkReader& reader)
            : fd (descriptor)
            , fileBytes (bytes)
            , stopCheck (check)
            , onChunk (reader)
            , capacity (readChunkBytes)
            , buffer (chunkBuffer())
        {
        }

        bool wasStopped() const noexcept { return stopped; }
        bool hasFailed() const noexcept { return failed; }
        bool reachedEnd() const noexcept { return atEnd && next == filled; }

        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return stopped || failed || reachedEnd(); }
        juce::int64 getPosition() override { return offset - static_cast<juce::int64> (filled - next); }
        bool setPosition (juce::int64) override { return false; }

        /** Reads the rest of the file for the chunk reader alone. */
        void drain()
        {
            while (refill())
                next = filled;
        }

        int read (void* destination, int maxBytes) override
        {
            if (next == filled && !refill())
                return 0;
            const auto count = std::min (static_cast<size_t> (std::max (0, maxBytes)), filled - next);
            std::memcpy (destination, buffer + next, count);
            next += count;
            return static_cast<int> (count);
        }

    private:
        bool refill()
        {
            if (stopped || failed || atEnd)
                return false;
            if (stopCheck && stopCheck())
            {
                stopped = true;
                return false;
            }
            size_t got = 0;
            while (got < capacity)
            {
                const auto n = ::read (fd, buffer + got, capacity - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                {
                    failed = true;
                    return false;
                }
                if (n == 0)
                {
                    atEnd = true;
                    break;
                }
                got += static_cast<size_t> (n);
            }
            next = 0;
            filled = got;
            if (got > 0 && onChunk)
                onChunk (buffer, got, offset, fileBytes);
            offset += static_cast<juce::int64> (got);
            return got > 0;
        }

        int fd;
        juce::int64 fileBytes;
        const std::function<bool()>& stopCheck;
        const FileHashCheck::ChunkReader& onChunk;
        size_t capacity;
        uint8_t* buffer;

        // One buffer per thread, used for file after file: memory first written costs far more
        // than memory written again, and a fresh one per file would be new memory each time.
        static uint8_t* chunkBuffer()
        {
            thread_local std::unique_ptr<uint8_t[]> own (new uint8_t[readChunkBytes]);
            return own.get();
        }
        size_t next = 0, filled = 0;
        juce::int64 offset = 0;
        bool stopped = false, failed = false, atEnd = false;
    };

    /** Opens a regular file for reading without blocking on anything else that took its place. */
    struct OpenFile
    {
        explicit OpenFile (const juce::File& file)
        {
            if (!RegularFiles::isRegularFile (file))
                return;
            fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            struct stat info;
            if (fd >= 0 && (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode)))
            {
                ::close (fd);
                fd = -1;
            }
            else if (fd >= 0)
            {
                size = static_cast<juce::int64> (info.st_size);
            }
        }
        ~OpenFile()
        {
            if (fd >= 0)
                ::close (fd);
        }
        OpenFile (const OpenFile&) = delete;
        OpenFile& operator= (const OpenFile&) = delete;
        int fd = -1;
        juce::int64 size = 0;
    };
} // namespace

std::optional<juce::String> FileHashCheck::md5Of (const juce::File& file)
{
    return md5Of (file, {}, {});
}

std::optional<juce::String> FileHashCheck::md5Of (const juce::File& file, const std::function<bool()>& check)
{
    return md5Of (file, check, {});
}

std::optional<juce::String> FileHashCheck::md5Of (const juce::File& file, const std::function<bool()>& check, const ChunkReader& onChunk)
{
    const OpenFile opened (file);
    if (opened.fd < 0)
        return std::nullopt;
    ChunkedFileStream stream (opened.fd, opened.size, check, onChunk);
    const juce::MD5 md5 (stream);
    // A read that stopped early would give the digest of a prefix.
    if (stream.wasStopped() || stream.hasFailed() || !stream.reachedEnd())
        return std::nullopt;
    return md5.toHexString();
}

namespace
{
    // The file's identity and every time a write would move; empty when it is no regular file.
    std::string identityOf (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        auto identity = FileIdentity::strictIdentityOf (path);
        return identity.empty() ? identity : path.toStdString() + '\n' + identity;
    }

    struct RememberedDigests
    {
        std::mutex lock;
        std::condition_variable finished;
        std::map<std::string, juce::String> digests;
        std::set<std::string> reading;       // files some thread is hashing now
        std::map<std::string, int> promised; // files decoders will hash as they read them, by promises made

        // Only the digests: the reads and promises under way are their readers' to end.
        void letGo()
        {
            const std::lock_guard<std::mutex> held (lock);
            digests.clear();
        }
    };

    RememberedDigests& remembered()
    {
        return vesk::outlivingStore<RememberedDigests>();
    }

    constexpr size_t maxRemembered = 1 << 17;

    // Ends this thread's read of a file; its digest is kept only when the file stayed the same
    // while it was read.
    void finishReading (RememberedDigests& store, const std::string& before, const juce::File& file, const std::optional<juce::String>& digest)
    {
        // Looked at before the lock is taken: the lock is never held while the disk is.
        const auto stayed = digest.has_value() && identityOf (file) == before;
        {
            const std::lock_guard<std::mutex> held (store.lock);
            store.reading.erase (before);
            if (stayed)
            {
                if (store.digests.size() >= maxRemembered)
                    store.digests.clear();
                store.digests[before] = *digest;
            }
        }
        store.finished.notify_all();
    }
} // namespace

std::optional<juce::String> FileHashCheck::rememberedMd5Of (const juce::File& file, const std::function<bool()>& check)
{
    const auto before = identityOf (file);
    if (before.empty())
        return std::nullopt;
    auto& store = remembered();
    {
        // A file another thread is hashing is waited for rather than read twice.
        std::unique_lock<std::mutex> held (store.lock);
        for (;;)
        {
            const auto found = store.digests.find (before);
            if (found != store.digests.end())
                return found->second;
            if (store.reading.count (before) == 0 && store.promised.count (before) == 0)
                break;
            store.finished.wait_for (held, std::chrono::milliseconds (20));
            if (check && check())
                return std::nullopt;
        }
        store.reading.insert (before);
    }
    std::optional<juce::String> digest;
    try
    {
        digest = md5Of (file, check);
    }
    catch (...)
    {
        finishReading (store, before, file, std::nullopt);
        throw;
    }
    finishReading (store, before, file, digest);
    return digest;
}

namespace
{
    void unpromise (std::map<std::string, int>& promised, const std::string& identity)
    {
        if (const auto found = promised.find (identity); found != promised.end() && --found->second <= 0)
            promised.erase (found);
    }
} // namespace

FileHashCheck::ReadPromise::ReadPromise (const juce::StringArray& paths)
{
    // A file named many times is promised once: its first read keeps the promise.
    for (const auto& path : paths)
    {
        auto identity = identityOf (juce::File (path));
        if (!identity.empty())
            identities.insert (std::move (identity));
    }
    auto& store = remembered();
    const std::lock_guard<std::mutex> held (store.lock);
    for (const auto& identity : identities)
        ++store.promised[identity];
}

FileHashCheck::ReadPromise::~ReadPromise()
{
    auto& store = remembered();
    {
        const std::lock_guard<std::mutex> held (store.lock);
        for (const auto& identity : identities)
            unpromise (store.promised, identity);
    }
    store.finished.notify_all();
}

bool FileHashCheck::ReadPromise::take (const std::string& identity)
{
    return identities.erase (identity) > 0;
}

bool FileHashCheck::readRemembering (const juce::File& file, const std::function<bool()>& check, const ChunkReader& onChunk, ReadPromise* promise)
{
    const auto before = identityOf (file);
    if (before.empty())
        return false;
    auto& store = remembered();
    bool hashHere = false;
    {
        const std::lock_guard<std::mutex> held (store.lock);
        if (store.digests.count (before) == 0 && store.reading.count (before) == 0)
        {
            store.reading.insert (before);
            hashHere = true;
        }
        // This read keeps the promise made for the file: from now on it is being read (or known).
        if (promise != nullptr && promise->take (before))
            unpromise (store.promised, before);
    }
    if (!hashHere)
    {
        store.finished.notify_all();
        const OpenFile opened (file);
        if (opened.fd < 0)
            return false;
        ChunkedFileStream stream (opened.fd, opened.size, check, onChunk);
        stream.drain();
        return !stream.wasStopped() && !stream.hasFailed() && stream.reachedEnd();
    }

    std::optional<juce::String> digest;
    bool wholeFile = false;
    try
    {
        // Only a file read to its end gives a digest; one that cannot be opened gives none either.
        digest = md5Of (file, check, onChunk);
        wholeFile = digest.has_value();
    }
    catch (...)
    {
        finishReading (store, before, file, std::nullopt);
        throw;
    }
    finishReading (store, before, file, digest);
    return wholeFile;
}

void FileHashCheck::rememberAll (const juce::StringArray& paths, const std::function<bool()>& check)
{
    std::atomic<int> next{0};
    const auto work = [&]
    {
        for (auto index = next.fetch_add (1); index < paths.size(); index = next.fetch_add (1))
        {
            if (check && check())
                return;
            try
            {
                rememberedMd5Of (juce::File (paths[index]), check);
            }
            catch (...)
            {
                // The check that follows reads the file again and reports what it finds.
            }
        }
    };
    const auto helpers = std::min (paths.size(), juce::jlimit (1, 4, juce::SystemStats::getNumCpus() / 2)) - 1;
    std::vector<std::thread> threads;
    try
    {
        for (int t = 0; t < helpers; ++t)
            threads.emplace_back ([&work]
                                  {
                                      juce::Thread::setCurrentThreadName ("Sound Hashes");
                                      work(); });
    }
    catch (...)
    {
        // Fewer helpers, or none: the caller's thread reads the rest.
    }
    work();
    for (auto& thread : threads)
        thread.join();
}

bool FileHashCheck::matches (const StoredHash& stored, const juce::File& file)
{
    const auto digest = rememberedMd5Of (file, stopCheck);
    return digest.has_value() && digestMatches (stored, *digest);
}

bool FileHashCheck::digestMatches (const StoredHash& stored, const juce::String& digest)
{
    if (digest.length() != 32)
        return false;
    if (stored.type == SQLITE_TEXT)
        return stored.text.equalsIgnoreCase (digest);
    if (stored.type != SQLITE_INTEGER && stored.type != SQLITE_FLOAT)
        return false;

    numeric.reset();
    if (!numeric.bindText (1, digest) || !numeric.next())
        return false;
    const auto type = numeric.getType (0);
    if (type != stored.type)
        return false;
    return type == SQLITE_INTEGER ? numeric.getInt64 (0) == stored.integer : numeric.getDouble (0) == stored.real;
}
} // namespace sonaplex::audio
