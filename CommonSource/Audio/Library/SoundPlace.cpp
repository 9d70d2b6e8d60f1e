#include "SoundPlace.h"

#include "RegularFiles.h"

namespace sonaplex::audio::SoundPlace
{
std::optional<juce::File> inFolder (const juce::String& folder, const juce::String& fileName)
{
    if (folder.isEmpty() || !juce::File::isAbsolutePath (folder))
        return std::nullopt;
    // getChildFile would read "~" as the home folder and ".." as the parent.
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsChar ('/') || fileName.startsWithChar ('~'))
        return std::nullopt;
    const juce::File directory (folder);
    const auto child = directory.getChildFile (fileName);
    if (child.getParentDirectory() != directory)
        return std::nullopt;
    return child;
}

std::optional<juce::File> fileToRead (const juce::String& fileName, const juce::String& storedLocation, const juce::String& samplesFolder)
{
    if (const auto found = inFolder (samplesFolder, fileName); found.has_value() && RegularFiles::isRegularFile (*found))
        return found;
    // Only regular files are sounds: a FIFO or a device in a sound's place counts as missing.
    if (juce::File::isAbsolutePath (storedLocation) && RegularFiles::isRegularFile (juce::File (storedLocation)))
        return juce::File (storedLocation);
    return std::nullopt;
}
} // namespace sonaplex::audio::SoundPlace
