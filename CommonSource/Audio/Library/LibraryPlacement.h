#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sonaplex::audio
{
/**
    Where a library's folder is: the library a database belongs to, and where a library path
    leads inside the libraries folder, links resolved as the system resolves them. Looks at the
    disk without opening a file. Loader and message threads.
*/
namespace LibraryPlacement
{
    /** Where path really is, links, "." and ".." resolved; empty when nothing is there. */
    juce::String canonicalPath (const juce::String& path);

    /** Whether path (resolved) is root (resolved) or lies below it. */
    bool isInside (const juce::String& path, const juce::String& root);

    /**
        The folder of the library whose database is at path: the one holding the nearest folder
        named "Clustering" (in any case) above the file, as the builder lays a library out
        ("NAME/Clustering/RATE/file.db"), or the file's own folder without one. Only the
        folders' names count: "Clustering Kit" is a library's name, not its analysis folder.
    */
    juce::File libraryFolderOf (const juce::String& databasePath);

    /**
        Where folder really is, links resolved, when that lies inside root (itself resolved) and is
        not root; nothing otherwise (a link out of root, a missing folder). Never opens a file.
    */
    std::optional<juce::File> resolveInside (const juce::File& folder, const juce::File& root);

    /** Where a library path leads inside the libraries folder (a look at the disk). */
    struct Placement
    {
        juce::File folder; // the library's entry, spelled below root as root is spelled
        // The path leads elsewhere; root holds an entry of the same name, which may be another
        // library (LibraryIdentity tells).
        bool byName = false;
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
        written one way (PathSpelling::normalisedPath) when it finds none. Looks at the disk. */
    juce::String libraryKeyOf (const juce::String& path, const juce::File& root);
} // namespace LibraryPlacement
} // namespace sonaplex::audio
