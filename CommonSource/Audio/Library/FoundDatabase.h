#pragma once

#include "FileIdentity.h"
#include "LibraryPlacement.h"

#include <juce_core/juce_core.h>

#include <string>

namespace sonaplex::audio
{
class ReadOnlyDatabase;

/**
    A library database as a search found it: the file at its path and the folders it was reached
    through, from the library's folder down. Each later operation opens the database afresh and is
    checked to read that very file, so one load never takes the file list of one build and the
    frames of another. One loader thread at a time.
*/
class FoundDatabase
{
public:
    FoundDatabase() = default;

    /** Looks at what is at path now: the folders first, so a library rebuilt in its place from
        here on shows as another file later (hasChanged). */
    void find (const juce::String& path);

    /** Forgets the file found: hasChanged is false until the next find. */
    void forget() noexcept;

    /** Takes what other found in place of what this holds; other is left empty. */
    void takeFrom (FoundDatabase& other) noexcept;

    /** The path last looked at. */
    const juce::String& getPath() const noexcept { return path; }

    /** The file as find() saw it (FileIdentity::identityOf); empty when it saw none. */
    const std::string& getIdentity() const noexcept { return identity; }

    /** The library the database belongs to (LibraryPlacement::libraryFolderOf). */
    juce::File getLibraryFolder() const { return LibraryPlacement::libraryFolderOf (path); }

    /** How an operation's open went. */
    enum class Opened
    {
        asFound,  // the connection reads the file of the identity asked for
        failed,   // the file is there as found, but would not open (its error given)
        replaced, // another file, or none, is there now, or it was reached another way
    };

    /**
        Opens the database at databasePath into database for one operation, and checks that the
        connection reads the file of fileIdentity (any file, when it is empty) reached as find()
        reached it. A replaced file also marks this as replaced while read.
    */
    Opened open (ReadOnlyDatabase& database, const juce::String& databasePath, const std::string& fileIdentity, juce::String& error);

    /** Whether an operation since find() met another file at the path, or none there. */
    bool wasReplacedWhileRead() const noexcept { return replacedWhileRead; }

    /** Marks it replaced while read (find() saw no file: one may be coming in). */
    void markReplaced() noexcept { replacedWhileRead = true; }

    /** Whether the file find() saw is no longer the one at its path (rebuilt in its place, written
        or gone), or is reached through a folder renamed away and back since; also when an
        operation met another file meanwhile. */
    bool hasChanged() const;

private:
    /** Whether the file at the path is the one of fileIdentity, reached as find() reached it. */
    bool isAsFound (const juce::String& databasePath, const std::string& fileIdentity) const;

    juce::String path;
    std::string identity;                   // the database file as find() saw it
    FileIdentity::FolderChain folders;      // the folders find() reached it through
    bool replacedWhileRead = false;

    FoundDatabase (const FoundDatabase&) = delete;
    FoundDatabase& operator= (const FoundDatabase&) = delete;
};
} // namespace sonaplex::audio
