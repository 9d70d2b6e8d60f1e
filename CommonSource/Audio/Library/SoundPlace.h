#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace sonaplex::audio
{
/**
    Where a library's sound is read from, by the voices, the file check and the library browser
    alike: from the place it was built from while the sound is there, whole; from the library's
    sounds folder (the first line of its "NewSamplesPath.txt": the folder it was built from, or
    the one the user chose with Find since) only when the first place is missing, damaged or holds
    another sound, and the file of its name there holds the very sound. So a sound put back at its
    first place plays from there, whatever a folder chosen with Find holds. Any thread but the
    audio thread: deciding may read a file or two whole for their digests.
*/
namespace SoundPlace
{
    /** The file named fileName directly inside folder; nothing for a folder that is not a full
        path, or a name that is not one entry of it (a name from a database names no other file). */
    std::optional<juce::File> inFolder (const juce::String& folder, const juce::String& fileName);

    /** Whether a file holds the very sound a library was built from (its digest is the stored one). */
    using HoldsTheSound = std::function<bool (const juce::File&)>;

    /** The file the sound is read from: storedLocation when it is a regular file holding the
        sound; else its name in samplesFolder when that is a regular file holding the sound; else
        storedLocation when it is a regular file (damaged or changed, told as such); nothing when
        none is (missing). holdsTheSound is asked only when both places have a file. */
    std::optional<juce::File> fileToRead (const juce::String& fileName, const juce::String& storedLocation, const juce::String& samplesFolder, const HoldsTheSound& holdsTheSound);

    /** A HoldsTheSound for a digest as a library lists it in words (LibrarySoundList, LibraryFileIndex):
        the file's remembered MD5 equals it (a digest of digits alone stored as a number, compared as
        one); a read that stopCheck (may be empty) ends holds nothing. */
    HoldsTheSound holdsDigest (const juce::String& storedDigest, const std::function<bool()>& stopCheck = {});
} // namespace SoundPlace
} // namespace sonaplex::audio
