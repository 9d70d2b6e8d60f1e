#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace sonaplex::audio
{
/**
    The sound files of libraries for the library browser: per database path, each file's name and its
    length in samples at the analysis rate, in lower-cased file-name order. A path read once is not
    queried again while the same database file is there (one rebuilt in its place is read again).
    Message thread only.
*/
class LibraryFileIndex
{
public:
    /** The files of one library, by position. */
    struct FileList
    {
        juce::StringArray names;
        std::vector<int> ends;             // start of the last frame + blockSize: the file's length at the analysis rate
        juce::StringArray storedLocations; // where the builder found each file (its full path, as the database keeps it)
        juce::StringArray digests;         // the MD5 of each file's bytes then, in words as SQLite gives the stored value
    };

    LibraryFileIndex() = default;

    /** Makes path's list current, reading it when new or rebuilt; false (nothing changed) when it cannot be read. */
    bool loadFileList (const juce::String& databasePath);

    /** Nothing stays open between loads; kept for callers that close explicitly. */
    void close() noexcept {}

    /** Index of the current list in getLists(), -1 before the first load. */
    int getCurrentIndex() const noexcept { return currentIndex; }

    /** The current list; null before the first load. */
    const FileList* getCurrentList() const noexcept;

    /** The database paths read so far, in the order of getLists(). */
    const juce::StringArray& getPaths() const noexcept { return paths; }

    /** One list per path. */
    const std::vector<FileList>& getLists() const noexcept { return lists; }

    /** What made the last load fail. */
    const juce::String& getLastError() const noexcept { return lastError; }

    static constexpr int blockSize = 256;

private:
    juce::StringArray paths;
    int currentIndex = -1;
    std::vector<FileList> lists;
    std::vector<std::string> identities; // each list's database file as it was read
    juce::String lastError;

    LibraryFileIndex (const LibraryFileIndex&) = delete;
    LibraryFileIndex& operator= (const LibraryFileIndex&) = delete;
};
} // namespace sonaplex::audio
