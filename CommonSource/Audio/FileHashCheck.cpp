#include "FileHashCheck.h"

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

bool FileHashCheck::matches (const StoredHash& stored, const juce::File& file)
{
    const auto digest = md5Of (file, stopCheck);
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
