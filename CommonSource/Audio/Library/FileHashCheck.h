#pragma once

#include "DatabaseQuery.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace sonaplex::audio
{
/**
    Compares a sound file with the MD5 stored for it in a library database. The hash column has
    numeric affinity, so a digest made of digits alone was stored as a number: such a stored value
    is compared with the digest converted by SQLite's own rules. A file that cannot be read, or a
    missing stored hash, never passes.
*/
class FileHashCheck
{
public:
    /** The stored hash of one sound as the database holds it. */
    struct StoredHash
    {
        int type = 5;      // SQLITE_NULL
        juce::String text; // SQLITE_TEXT
        int64_t integer = 0;
        double real = 0.0;

        /** Reads the column of the query's current row. */
        static StoredHash fromColumn (const DatabaseQuery& query, int column);
    };

    /** A check that converts digests on the given open database. */
    explicit FileHashCheck (const ReadOnlyDatabase& database);

    /** The MD5 of the file's bytes as 32 lower-case hex digits; nothing when it cannot be read. */
    static std::optional<juce::String> md5Of (const juce::File& file);

    /** The MD5 as above, read in chunks; nothing when stopCheck turns true meanwhile. */
    static std::optional<juce::String> md5Of (const juce::File& file, const std::function<bool()>& stopCheck);

    /** Takes each chunk of a file's bytes, in order, with the offset of its first byte and the
        size of the file as it was opened. */
    using ChunkReader = std::function<void (const uint8_t* bytes, size_t count, juce::int64 offset, juce::int64 fileBytes)>;

    /** The MD5 as above, the file read once: each chunk is handed to onChunk (when set) as it is
        read, so a caller that needs the bytes too need not read the file again. */
    static std::optional<juce::String> md5Of (const juce::File& file, const std::function<bool()>& stopCheck, const ChunkReader& onChunk);

    /** md5Of, remembered for the process: a file read before is not read again while it is the
        same file with the same size and the same modification and change times (any write moves
        the change time); anything else is read afresh. Thread-safe. */
    static std::optional<juce::String> rememberedMd5Of (const juce::File& file, const std::function<bool()>& stopCheck);

    /** Reads a file once for a caller that needs its bytes, handing each chunk to onChunk, and
        remembers its MD5 on the way as rememberedMd5Of would (a digest already remembered, or being
        read by another thread, is not made again). True when the whole file was read. */

    /**
        A promise that this thread reads the named files through readRemembering soon: while it
        lasts, rememberedMd5Of waits for their digests rather than read them a second time. It ends
        for each file as that file is read, and for all the others when it is destroyed.
    */
    class ReadPromise
    {
    public:
        explicit ReadPromise (const juce::StringArray& paths);
        ~ReadPromise();

        /** Ends the promise for one file; false when it made none for it. */
        bool take (const std::string& identity);

    private:
        std::set<std::string> identities;
        ReadPromise (const ReadPromise&) = delete;
        ReadPromise& operator= (const ReadPromise&) = delete;
    };

    /** Reads a file once for a caller that needs its bytes, handing each chunk to onChunk, and
        remembers its MD5 on the way as rememberedMd5Of would (a digest already remembered, or being
        read by another thread, is not made again). Keeps the promise's word for the file, if it gave
        one. True when the whole file was read. */
    static bool readRemembering (const juce::File& file, const std::function<bool()>& stopCheck, const ChunkReader& onChunk, ReadPromise* promise = nullptr);

    /** Reads the files' digests into the process's memory side by side, a few at a time, so the
        checks that follow find them there. Returns when all are read or stopCheck turns true. */
    static void rememberAll (const juce::StringArray& paths, const std::function<bool()>& stopCheck);

    /** A check that matches asks while it reads a file; true ends the read and fails the match. */
    void setStopCheck (std::function<bool()> check) { stopCheck = std::move (check); }

    /** True when the file can be read and its MD5 equals the stored hash. */
    bool matches (const StoredHash& stored, const juce::File& file);

    /** True when the hex digest equals the stored hash (text exactly, a number after SQLite's conversion). */
    bool digestMatches (const StoredHash& stored, const juce::String& digest);

private:
    DatabaseQuery numeric;
    std::function<bool()> stopCheck;
};
} // namespace sonaplex::audio
