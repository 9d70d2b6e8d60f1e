#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonaplex::audio
{
/**
    What the voices' loaders may open inside a library: only regular files (a FIFO or a device
    could block open() or never end), found by a search that stays inside the library folder.
    Loader threads; nothing here blocks on a special file.
*/
namespace LibraryFileChecks
{
    /** Whether file is a regular file, following links (a link to a regular file counts); never opens it. */
    bool isRegularFile (const juce::File& file);

    /**
        The regular file at path as it is now: its device and inode, size and modification and
        change times. A file replaced in one step (a library rebuilt in its place) or written
        to gives another; empty when there is no regular file there. Never opens the file.
    */
    std::string identityOf (const juce::String& path);

    /**
        The library folder as it stands now: the folder, its "Clustering" folder and what lies
        one and two levels below that (the rate folders and their databases), each by device,
        inode, size and times. Another when anything there is added, removed, replaced or
        written; empty parts for what is missing. Never opens a file.
    */
    std::string stampOf (const juce::File& libraryFolder);

    /**
        The folders a path runs through from folder down, as they are now: each one's device,
        inode and change time. A folder renamed away and back (a library swapped out and in
        again) has another change time, so this tells a file reached through it again from the
        one reached before, which identityOf alone cannot. Empty when path does not lie inside
        folder or one of them is no folder.
    */
    std::string foldersIdentityOf (const juce::String& path, const juce::File& folder);

    /** The size of a regular file in bytes, or -1 when it is none. */
    juce::int64 regularFileSize (const juce::File& file);

    /** The first bytes of a regular file, with the size it had when opened. */
    struct FileHead
    {
        std::vector<uint8_t> bytes;
        juce::int64 fileBytes = 0;
    };

    /** Up to maxBytes from the start of a regular file; nothing when it is none or cannot be read. */
    std::optional<FileHead> readHead (const juce::File& file, size_t maxBytes);

    /** How many entries a notice names before it only counts the rest. */
    constexpr int namedEntries = 5;

    /** What a database search found, and what it passed over. */
    struct DatabaseSearch
    {
        juce::Array<juce::File> databases; // regular "*.db" files, sorted by full path
        juce::StringArray skipped;         // "path: reason" for the first few links or special files passed over
        int skippedCount = 0;              // all that were passed over
        bool wasStopped = false;
    };

    /**
        Finds "*.db" files below folder without leaving it: links are followed only while their
        target stays inside folder, a folder already visited (a loop) is entered once, special
        files are passed over; the first few skips are named, all are counted. Asks shouldStop
        between entries.
    */
    DatabaseSearch findDatabases (const juce::File& folder, const std::function<bool()>& shouldStop);

    /**
        Where folder really is, links resolved, when that lies inside root (itself resolved) and is
        not root; nothing otherwise (a link out of root, a missing folder). Never opens a file.
    */
    std::optional<juce::File> resolveInside (const juce::File& folder, const juce::File& root);

    /** "a; b; c" for at most namedEntries entries, then ", and N more" for the rest of total. */
    juce::String nameAFew (const juce::StringArray& entries, int total);

    /**
        The frames a reader can really deliver: an uncompressed file (WAV, AIFF) holds at most what
        its bytes carry, whatever its header claims; other formats give their own count.
    */
    juce::int64 framesPresent (const juce::AudioFormatReader& reader, juce::int64 fileBytes);
} // namespace LibraryFileChecks
} // namespace sonaplex::audio
