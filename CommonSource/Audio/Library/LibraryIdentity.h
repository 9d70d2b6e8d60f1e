#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sonaplex::audio
{
/**
    Whether the libraries folder's library of a name is the library a session names at a place
    outside the libraries folder (a session saved under another home, or on another computer):
    only then may it play in that library's place.

    Two libraries are one when they hold the same sounds: the analysis data of each lists the same
    sound files, each by its file name and the digest of its bytes (what its analysis was made
    from, and what every load checks the file against). Neither the folders' names, places or
    dates count, nor the identifiers a build gives the sounds, nor the rates it analysed them at:
    two builds of the same sounds, made at any time, are one library. Other sounds, a sound more
    or fewer, or a sound under another name (the session keeps its sounds' states by their names'
    order) make another.

    Reads the lists of sounds of the two libraries' databases and nothing else: never a sound
    file; below the place named outside the libraries folder, only the files where the builder
    writes a library's analysis data. Loader threads.
*/
namespace LibraryIdentity
{
    /** What the look at a namesake found. */
    struct Verdict
    {
        enum class Kind
        {
            same,    // the namesake is the named library: it plays without a word
            other,   // it holds other sounds
            unknown, // no library can be read at the named place (or the namesake's list cannot be read)
            stopped  // asked to stop meanwhile
        };

        Kind kind = Kind::unknown;
        juce::String message; // other and unknown: the notice, naming both places and what to do
    };

    /**
        Whether namesake, the entry of that name in the libraries folder root, is the library
        namedPath (a full path, leading outside root) names. Where no library can be read at the
        named place (gone with the home it was in), savedDigest, the named library's digest as the
        session kept it (digestOfLibrary; empty: none kept), tells instead. Asks shouldStop
        between databases.
    */
    Verdict judgeNamesake (const juce::String& namedPath, const juce::File& namesake, const juce::File& root, const std::function<bool()>& shouldStop, const juce::String& savedDigest = {});

    /**
        What makes the library at folder the one it is, in a few bytes: a digest (SHA-256, as hex)
        of the sounds its analysis data lists, each by file name and the digest of its bytes, the
        same list judgeNamesake compares. Two builds of the same sounds have the same digest.
        Empty when its analysis data lists no sound. Reads what judgeNamesake reads; loader threads.
    */
    juce::String digestOfLibrary (const juce::File& folder, const std::function<bool()>& shouldStop);

    /** digestOfLibrary of the sounds one database lists (a read's own: the one it opened). */
    juce::String digestOfDatabase (const juce::String& databasePath);

    /** The library a library path names, placed inside root (LibraryPlacement::placeInside): its
        digestOfLibrary; empty when it names none there. Loader threads. */
    juce::String digestOfNamedLibrary (const juce::String& path, const juce::File& root, const std::function<bool()>& shouldStop);

    /**
        What a session keeps of its library beside its path: the digest with the path it was
        taken for, so that a digest left from a library named before (the user chose another,
        which did not load) is never taken for the one named now.
    */
    juce::String keptIdentity (const juce::String& digest, const juce::String& path);

    /** The digest kept (keptIdentity) for the library path names; empty when what is kept is of
        another path, or is no kept identity. */
    juce::String digestKeptFor (const juce::String& kept, const juce::String& path);
} // namespace LibraryIdentity
} // namespace sonaplex::audio
