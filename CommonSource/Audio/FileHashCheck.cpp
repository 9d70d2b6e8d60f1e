#include "FileHashCheck.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "LibraryFileChecks.h"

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

std::optional<juce::String> FileHashCheck::md5Of (const juce::File& file)
{
    if (!LibraryFileChecks::isRegularFile (file))
        return std::nullopt;
    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return std::nullopt;
    const juce::MD5 md5 (stream);
    // A stream that stopped early would give the digest of a prefix.
    if (stream.getStatus().failed() || !stream.isExhausted())
        return std::nullopt;
    return md5.toHexString();
}

namespace
{
    // Ends the stream early once the check says stop, so the digest is abandoned between chunks.
    class StoppableStream : public juce::InputStream
    {
    public:
        StoppableStream (juce::InputStream& sourceStream, const std::function<bool()>& check)
            : source (sourceStream)
            , stopCheck (check)
        {
        }

        bool wasStopped() const noexcept { return stopped; }
        juce::int64 getTotalLength() override { return source.getTotalLength(); }
        bool isExhausted() override { return stopped || source.isExhausted(); }
        juce::int64 getPosition() override { return source.getPosition(); }
        bool setPosition (juce::int64 position) override { return source.setPosition (position); }

        int read (void* destination, int maxBytes) override
        {
            if (stopped || stopCheck())
            {
                stopped = true;
                return 0;
            }
            return source.read (destination, std::min (maxBytes, 1 << 16));
        }

    private:
        juce::InputStream& source;
        const std::function<bool()>& stopCheck;
        bool stopped = false;
    };
} // namespace

std::optional<juce::String> FileHashCheck::md5Of (const juce::File& file, const std::function<bool()>& check)
{
    if (!check)
        return md5Of (file);
    if (!LibraryFileChecks::isRegularFile (file))
        return std::nullopt;
    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return std::nullopt;
    StoppableStream stoppable (stream, check);
    const juce::MD5 md5 (stoppable);
    if (stoppable.wasStopped() || stream.getStatus().failed() || !stream.isExhausted())
        return std::nullopt;
    return md5.toHexString();
}

namespace
{
    // The file's identity and every time a write would move; empty when it is no regular file.
    std::string identityOf (const juce::File& file)
    {
        struct stat info;
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
            return {};
        return file.getFullPathName().toStdString() + '\n' + std::to_string (info.st_dev) + ' ' + std::to_string (info.st_ino) + ' ' + std::to_string (info.st_size) + ' '
               + std::to_string (info.st_mtim.tv_sec) + '.' + std::to_string (info.st_mtim.tv_nsec) + ' ' + std::to_string (info.st_ctim.tv_sec) + '.'
               + std::to_string (info.st_ctim.tv_nsec);
    }

    struct RememberedDigests
    {
        std::mutex lock;
        std::condition_variable finished;
        std::map<std::string, juce::String> digests;
        std::set<std::string> reading; // files some thread is hashing now
    };

    RememberedDigests& remembered()
    {
        static RememberedDigests instance;
        return instance;
    }

    constexpr size_t maxRemembered = 1 << 17;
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
            if (store.reading.count (before) == 0)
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
        const std::lock_guard<std::mutex> held (store.lock);
        store.reading.erase (before);
        store.finished.notify_all();
        throw;
    }
    {
        const std::lock_guard<std::mutex> held (store.lock);
        store.reading.erase (before);
        // Only a digest of a file that stayed the same while it was read is kept.
        if (digest.has_value() && identityOf (file) == before)
        {
            if (store.digests.size() >= maxRemembered)
                store.digests.clear();
            store.digests[before] = *digest;
        }
    }
    store.finished.notify_all();
    return digest;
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
            threads.emplace_back (work);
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
