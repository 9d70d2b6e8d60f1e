#pragma once

#include "LibraryLoader.h"
#include "NoLibraryTexts.h"

#include <juce_core/juce_core.h>

// What the loader's source files share: a choice as it waits for the loader thread, and the
// store's texts as the loader reads them. Included by the loader's .cpp files only.

namespace sonaplex::audio
{
struct LibraryLoader::Choice
{
    LoadTarget target;        // what to read (no path: nothing)
    bool confirmOnly = false; // the voice may have it already: read only if it changed on disk
    bool isAgain = false;     // the user chose it again
    juce::var playStates, positions;
    uint32_t sequence = 0;
};

namespace LoaderCommon
{
    // The store's names for no library.
    inline bool isNoLibrary (const juce::String& path)
    {
        return path.isEmpty() || path == kNoFileLoadedText || path == kNoDatabaseLoadedText;
    }

    // A text of the store as the loader reads it: strings as they are, numbers as their text.
    inline juce::String textOf (const juce::var& value)
    {
        return value.isVoid() ? juce::String() : value.toString();
    }

    inline double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }
} // namespace LoaderCommon
} // namespace sonaplex::audio
