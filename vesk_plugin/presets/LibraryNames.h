#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** Whether a preset or folder name typed by the user or read from a file can name an entry
    inside its folder: not empty, no separators, no control characters, not "." or "..", no
    leading dot, not absolute. The failure text says what is wrong. */
juce::Result checkLibraryName (const juce::String& name);
} // namespace vesk
