#pragma once

#include "LibraryLoader.h"
#include "NoLibraryTexts.h"

#include <juce_core/juce_core.h>

#include <exception>
#include <new>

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

    // Why a load ended by an exception, as a failed load's text says it: no more than the
    // exception tells.
    inline juce::String describeFailure (std::exception_ptr thrown)
    {
        try
        {
            std::rethrow_exception (thrown);
        }
        catch (const std::bad_alloc&)
        {
            return "there was not enough memory";
        }
        catch (const std::exception& e)
        {
            return juce::String (e.what()).isNotEmpty() ? juce::String (e.what()) : juce::String ("an unexpected error");
        }
        catch (...)
        {
        }
        return "an unexpected error";
    }
} // namespace LoaderCommon
} // namespace sonaplex::audio
