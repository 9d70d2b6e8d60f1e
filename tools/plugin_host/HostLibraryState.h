#pragma once

// A host's saved state edited to name a library on every voice, as a session that uses it would
// hold: for the VST3 and LV2 builds alike.

#include <juce_audio_processors/juce_audio_processors.h>

namespace sonaplex::host
{
/** The plug-in's libraries root: $XDG_DATA_HOME (or ~/.local/share), then the product path. */
juce::File librariesRoot();

/** A bare library name resolved below the libraries root; a path taken as it is. */
juce::File resolveLibrary (const juce::String& nameOrFolder);

/** Rewrites a host's state (JUCE's VST3 hosting wrapper, a VST3 preset stream as VST3 hosts keep
    in their sessions, an LV2 host's session text, or the plug-in's own chunk) so that every voice
    names library, and (fullyWet) the mix is fully wet; false when it is none of these. */
bool putLibraryIntoState (juce::MemoryBlock& state, const juce::File& library, bool fullyWet = false);

/** The plug-in's error log ($XDG_DATA_HOME/Vantric/TessivPlayer/Logs/TA_ErrorLog.log): written
    only when it exists. */
juce::File errorLogFile();

/** The error lines ("ERROR - ...") the error log holds now. */
juce::StringArray errorLogLines();
} // namespace sonaplex::host
