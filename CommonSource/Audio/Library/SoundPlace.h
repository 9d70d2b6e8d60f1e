#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sonaplex::audio
{
/**
    Where a library's sound is read from, by the voices, the file check and the library browser
    alike: from the library's sounds folder (the first line of its "NewSamplesPath.txt": the folder
    it was built from, or the one the user chose with Find since) when a regular file of the
    sound's name is there, else from the place it was built from. So a folder chosen with Find
    wins over whatever still stands at the sounds' first places. Any thread but the audio thread.
*/
namespace SoundPlace
{
    /** The file named fileName directly inside folder; nothing for a folder that is not a full
        path, or a name that is not one entry of it (a name from a database names no other file). */
    std::optional<juce::File> inFolder (const juce::String& folder, const juce::String& fileName);

    /** The file the sound is read from: its name in samplesFolder when a regular file is there,
        else storedLocation when it is a regular file; nothing when neither is. */
    std::optional<juce::File> fileToRead (const juce::String& fileName, const juce::String& storedLocation, const juce::String& samplesFolder);
} // namespace SoundPlace
} // namespace sonaplex::audio
