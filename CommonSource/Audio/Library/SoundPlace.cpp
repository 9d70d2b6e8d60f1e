#include "SoundPlace.h"

#include "FileHashCheck.h"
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

std::optional<juce::File> fileToRead (const juce::String& fileName, const juce::String& storedLocation, const juce::String& samplesFolder, const HoldsTheSound& holdsTheSound)
{
    // Only regular files are sounds: a FIFO or a device in a sound's place counts as missing.
    std::optional<juce::File> first;
    if (juce::File::isAbsolutePath (storedLocation) && RegularFiles::isRegularFile (juce::File (storedLocation)))
        first = juce::File (storedLocation);
    auto found = inFolder (samplesFolder, fileName);
    if (found.has_value() && (!RegularFiles::isRegularFile (*found) || (first.has_value() && *found == *first)))
        found.reset();
    if (!found.has_value())
        return first;
    // Find's copy stands in for the first place only as the very sound: a damaged copy or another
    // sound there must not hide one put back whole, nor turn a missing sound into a changed one.
    if (first.has_value() && holdsTheSound && holdsTheSound (*first))
        return first;
    if (holdsTheSound && holdsTheSound (*found))
        return found;
    return first;
}

HoldsTheSound holdsDigest (const juce::String& storedDigest, const std::function<bool()>& stopCheck)
{
    return [storedDigest, stopCheck] (const juce::File& file)
    {
        const auto digest = FileHashCheck::rememberedMd5Of (file, stopCheck);
        if (!digest.has_value() || digest->length() != 32)
            return false;
        if (storedDigest.equalsIgnoreCase (*digest))
            return true;
        // The hash column has numeric affinity: digits alone were stored as a number, and read
        // back as SQLite writes that number.
        return digest->containsOnly ("0123456789") && storedDigest.containsOnly ("0123456789.eE+-") && storedDigest.getDoubleValue() == digest->getDoubleValue();
    };
}
} // namespace sonaplex::audio::SoundPlace
