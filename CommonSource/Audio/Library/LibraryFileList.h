#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace sonaplex::audio
{
class ReadOnlyDatabase;

/**
    A library database's file list as a voice plays it: the sound ids in file-list order (the
    sounds that have frames, by lower-cased file name), and the check of each sound's audio file
    by its stored MD5, at its stored place or moved into the samples folder. The loader thread
    fills it; getSoundIndex is audio-thread safe while nothing fills it.
*/
class LibraryFileList
{
public:
    /** How a read of the list ended. */
    struct Outcome
    {
        bool isOk = false;           // read through (and, for a check, every file usable)
        bool databaseFailed = false; // it broke off on the database itself, not on the files
        juce::String error;          // why it is not ok
    };

    LibraryFileList() = default;

    /**
        Reads the list from the open database (of path, for messages) and checks every sound's
        file where it is read from (SoundPlace: in samplesFolder when it is there, else at its
        stored place), filling idToPath with the file each sound loads from, and the missing,
        unusable and changed files. beforeHashing runs once the list is read, before the files are hashed;
        stopCheck is asked between files and inside the queries and hashes.
    */
    Outcome check (ReadOnlyDatabase& database, const juce::String& path, const juce::String& samplesFolder, std::map<int, juce::String>& idToPath, const std::function<bool()>& stopCheck, const std::function<void()>& beforeHashing);

    /** Reads the list alone: the sound ids, and in storedFiles the file each sound is read from
        where there is one (SoundPlace: what check finds when every file is whole). A file is hashed
        only where both its first place and the samples folder hold one, to choose between them. */
    Outcome readStoredFiles (ReadOnlyDatabase& database, const juce::String& path, const juce::String& samplesFolder, std::map<int, juce::String>& storedFiles, const std::function<bool()>& stopCheck);

    /** Forgets the sound ids (before a read that may fail before it gets to them). */
    void clearIds() noexcept;

    /** Takes other's ids and files in place of these; other is left empty. */
    void takeFrom (LibraryFileList& other);

    const std::vector<int32_t>& getSoundIds() const noexcept { return soundIds; }
    /** The stored places of the sounds whose files are not there (found elsewhere or not), in file-list order. */
    const juce::StringArray& getMissingFiles() const noexcept { return missingFiles; }
    /** The names of the files of the sounds the check could not use (found nowhere, or not
        matching their stored hash), in file-list order. */
    const juce::StringArray& getUnusableFiles() const noexcept { return unusableFiles; }
    /** Of those, the names of the files that read whole by the rule Corpusmaker reads by, yet are
        not the files the library was built from (changed since, where they are read from), in
        file-list order. The others are damaged or missing. */
    const juce::StringArray& getChangedFiles() const noexcept { return changedFiles; }

    /** Index of a sound id in getSoundIds(), -1 when absent; a binary search, audio-thread safe. */
    int getSoundIndex (int32_t soundId) const noexcept;

private:
    void indexIds();

    std::vector<int32_t> soundIds;
    std::vector<std::pair<int32_t, int>> soundIndexById; // sorted by id
    juce::StringArray missingFiles, unusableFiles, changedFiles;

    LibraryFileList (const LibraryFileList&) = delete;
    LibraryFileList& operator= (const LibraryFileList&) = delete;
};
} // namespace sonaplex::audio
