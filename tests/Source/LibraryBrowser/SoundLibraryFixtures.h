#pragma once

#include <AudioTestLibraries.h>

#include <juce_core/juce_core.h>

namespace library_browser::test
{
/** A library built by the analysis engine below getLibrariesFolder() from sonic-pi sounds made
    into .wav, .aif and .ogg files by sox; bd_haus lasts under a second, so the engine leaves it out. Built once per process. */
struct SoundLibrary
{
    juce::String name;
    juce::File mediaFolder;
    juce::File libraryFolder;
    juce::File database;
    /** The sound file names in the list's order (lower-cased name order). */
    juce::StringArray soundNames;
};

/** The shared engine-built library ("Browser Mix"). */
const SoundLibrary& getSoundLibrary();

/** A library folder named name below getLibrariesFolder() (made afresh) whose 44100 Hz database
    sqlite3 makes with these rows; its sounds live in mediaFolder (not created). */
juce::File makeOddLibrary (const juce::String& name, const juce::String& rowsSql);

/** SQL inserting one sound row per name, ids 1, 2, ... (AllTablesSC gets one frame per sound). */
juce::String soundRows (const juce::StringArray& names);

/** The file's bytes as `od -c` prints them (no offsets). */
juce::String octalDump (const juce::File& file);

/** The file's SHA-256 by `sha256sum`. */
juce::String checksum (const juce::File& file);
} // namespace library_browser::test
