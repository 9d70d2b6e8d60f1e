#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <sys/types.h>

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
    /** Tests: a function called with the path before each stat() this namespace makes for a
        file's identity, size or stamp, on the thread that makes it (null: none), so a test can
        hold a thread inside a look at the disk as a stalled network mount would. */
    using LookHook = void (*) (const char* path);
    void setLookHook (LookHook hook) noexcept;

    /** Whether file is a regular file, following links (a link to a regular file counts); never opens it. */
    bool isRegularFile (const juce::File& file);

    /**
        The regular file at path as its content stands: its device and inode, size and
        modification time. A file replaced in one step (a library rebuilt in its place) or written
        to gives another; a chmod does not. Empty when there is no regular file there. Never opens
        the file.
    */
    std::string identityOf (const juce::String& path);

    /**
        identityOf with the change time too: another after anything done to the file, a chmod as
        well as a write whose modification time was put back (which a digest kept for the file
        must not outlive). Empty when there is no regular file there. Never opens the file.
    */
    std::string strictIdentityOf (const juce::String& path);

    /** The rate a database's file name gives ("Clustered_44100_256.db": 44100), 0 for a name that
        gives none: only such files are a library's analysis data. */
    int rateOfDatabaseName (const juce::String& fileName);

    /**
        The library as the reads that fail on it see it: each analysis database below the folder
        (and any special file named like one), its samples path file, and every file its
        databases list as a sound (at its stored place and in the samples folder), each by
        device, inode, size and modification time. Another when one of these is added, removed,
        replaced or written; the same when anything else in its folders changes (a file added
        beside the databases, a chmod). Never opens a special file.
    */
    std::string stampOf (const juce::File& libraryFolder);

    /** One folder a file is reached through, as it stood when looked at. */
    struct FolderState
    {
        dev_t device = 0;
        ino_t inode = 0;
        mode_t mode = 0;
        uid_t owner = 0;
        gid_t group = 0;
        nlink_t links = 0;
        std::string modified, changed;
    };

    /** The folders a file is reached through, from a library's folder down to the file's own. */
    struct FolderChain
    {
        std::vector<FolderState> folders;

        /** Whether it was looked at: the file lay inside the folder, all of them folders. */
        bool isKnown() const noexcept { return !folders.empty(); }

        /**
            Whether a file reached through these folders then is reached the same way now (now
            also known): the same folders, none renamed away and back since. A rename moves only a
            folder's change time; a file added in it moves its modification time too, and a chmod
            its mode, so neither counts.
        */
        bool isSameWayAs (const FolderChain& now) const;
    };

    /**
        The folders path runs through from folder down, as they are now. A folder renamed away and
        back (a library swapped out and in again) is told by its change time, so this tells a file
        reached through it again from the one reached before, which identityOf alone cannot.
        Unknown when path does not lie inside folder or one of them is no folder.
    */
    FolderChain foldersOf (const juce::String& path, const juce::File& folder);

    /**
        The folder of the library whose database is at path: the one holding the nearest folder
        named "Clustering" (in any case) above the file, as the builder lays a library out
        ("NAME/Clustering/RATE/file.db"), or the file's own folder without one. Only the
        folders' names count: "Clustering Kit" is a library's name, not its analysis folder.
    */
    juce::File libraryFolderOf (const juce::String& databasePath);

    /** What is at path, in a few words for a message ("a named pipe (FIFO)", "a link that loops",
        "nothing"); looks without opening or following more than the system does. */
    juce::String whatIsAt (const juce::String& path);

    /** Whether path is a link whose chain of links never ends (it loops). */
    bool isLinkLoop (const juce::String& path);

    /**
        A library path written one way: separators not doubled, no "." components, no separator
        at the end ("/libs//R96/", "/libs/./R96" and "/libs/R96" are one). Text only: ".." and
        links are left as they are (a link is a name of its own, and the disk is not asked). A
        path that is not a full one comes back as it is.
    */
    juce::String normalisedPath (const juce::String& path);

    /** normalisedPath on a NUL-terminated UTF-8 path in place (it only ever gets shorter);
        allocates nothing. */
    void normalisePath (char* utf8Path) noexcept;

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
        juce::Array<juce::File> databases;  // regular "*.db" files, sorted by full path
        juce::StringArray skipped;          // "path: reason" for the first few links or special files passed over
        int skippedCount = 0;               // all that were passed over
        juce::StringArray specialDatabases; // the first few "*.db" passed over for being no regular file (a FIFO, a link that loops)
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

    /** Where a library path leads inside the libraries folder (a look at the disk). */
    struct Placement
    {
        juce::File folder; // the library's entry, spelled below root as root is spelled
        bool byName = false; // the path leads elsewhere; root holds an entry of the same name
    };

    /**
        The library path names, placed inside root: its parent folders resolved as the system
        resolves them (links, "..", "."), so a path through a linked home or data folder that
        leads into root is root's own entry; otherwise root's entry of the same name, when
        there is one (a state saved under another home names a library installed here too).
        The library's own entry is kept by its name, not followed: whether it leads out of root
        is the read's to judge. Nothing when the path is not a full one, or neither leads to an
        entry of root.
    */
    std::optional<Placement> placeInside (const juce::String& path, const juce::File& root);

    /** What two spellings of one library share: the entry placeInside finds, or the path
        written one way (normalisedPath) when it finds none. Looks at the disk. */
    juce::String libraryKeyOf (const juce::String& path, const juce::File& root);

    /** "a; b; c" for at most namedEntries entries, then ", and N more" for the rest of total. */
    juce::String nameAFew (const juce::StringArray& entries, int total);

    /**
        The frames a reader can really deliver: an uncompressed file (WAV, AIFF) holds at most what
        its bytes carry, whatever its header claims; other formats give their own count.
    */
    juce::int64 framesPresent (const juce::AudioFormatReader& reader, juce::int64 fileBytes);
} // namespace LibraryFileChecks
} // namespace sonaplex::audio
