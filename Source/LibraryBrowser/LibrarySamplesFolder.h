#pragma once

#include <juce_core/juce_core.h>

// Where a library's source sounds are: the folder named by the first line of the library's
// "NewSamplesPath.txt", else the factory folder of that name. Both reading and writing use the
// libraries root the sound engine reads from.
namespace library_browser
{
/** The library's sound folder: the first line of librariesRoot/name/NewSamplesPath.txt when it
    names an existing folder (absolute path), else the factory sample folder + name; an invalid
    file when name is not a single path component. Reads only a regular file, at most 64 KiB. */
juce::File getSamplesFolder (const juce::File& librariesRoot, const juce::String& name);

/** Whether writeNewSamplesPath may write: name is a single path component, the library folder
    exists, and the text is one non-empty line. */
juce::Result checkNewSamplesPath (const juce::File& librariesRoot, const juce::String& name, const juce::String& samplesFolder);

/** Replaces librariesRoot/name/NewSamplesPath.txt with samplesFolder (UTF-8, no byte-order mark,
    no line end), atomically through a temporary file beside it. Fails, touching nothing, when
    name is not a single path component, the library folder does not exist or the text is empty
    or holds a line break; a failed write leaves the old text. A library folder that is a link
    leading out of librariesRoot is refused, saying so: nothing is written, made or replaced there. */
juce::Result writeNewSamplesPath (const juce::File& librariesRoot, const juce::String& name, const juce::String& samplesFolder);
} // namespace library_browser
