#pragma once

// A host's saved state edited to name a library on every voice, as a session that uses it would
// hold: for the VST3 and LV2 builds alike.

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace sonaplex::host
{
/** The plug-in's libraries root: $XDG_DATA_HOME (or ~/.local/share), then the product path. */
juce::File librariesRoot();

/** A bare library name resolved below the libraries root; a path taken as it is. */
juce::File resolveLibrary (const juce::String& nameOrFolder);

/** Rewrites a host's state (JUCE's VST3 hosting wrapper, a VST3 preset stream as VST3 hosts keep
    in their sessions, an LV2 host's session text, or the plug-in's own chunk) so that every voice
    names library (only the first voices, the others none), and (fullyWet) the mix is fully wet;
    the voices naming it get the states of its sounds (play states, start and end positions) when
    given. False when it is none of these. */
bool putLibraryIntoState (juce::MemoryBlock& state, const juce::File& library, bool fullyWet = false, int voices = 4, const juce::String& playStates = {}, const juce::String& positions = {});

/** Takes property off every voice's library node in a host's state (the forms putLibraryIntoState
    reads), as a state saved by a version that had no such property; the rest stays as it was.
    False when the state is none of those forms. */
bool forgetLibraryProperty (juce::MemoryBlock& state, const juce::String& property);

/** What each voice's library node holds in a host's state (the forms parameterValuesInState
    reads): one "name=value" line per property, in the node's order; one entry per voice node
    found, in voice order. */
juce::StringArray libraryNodesInState (const juce::MemoryBlock& state);

/** The real value of each slot held in a host's state (the forms putLibraryIntoState reads, but
    for the VST3 preset stream), as the plug-in wrote it: slot index to value; empty when the state
    holds none. */
std::map<int, double> parameterValuesInState (const juce::MemoryBlock& state);

/** The plug-in's error log ($XDG_DATA_HOME/Vantric/TessivPlayer/Logs/TA_ErrorLog.log): written
    only when it exists. */
juce::File errorLogFile();

/** The error log's whole text now; empty when there is none. */
juce::String errorLogText();

/** The error lines ("ERROR - ...") written to the log since it held before (its errorLogText()
    then). The plug-in trims the log's start as it grows past its limit, so what was there before
    may now begin further in: the lines are told apart by what follows the old text, not by their
    count. */
juce::StringArray errorLinesSince (const juce::String& before);

/** The records of every kind ("INFO - ...", "WARNING - ...", "ERROR - ...") written to the log
    since it held before, found as errorLinesSince finds its lines. */
juce::StringArray recordLinesSince (const juce::String& before);

/** "; the error log got N line(s)", with the lines: what a failed check adds, so that it says
    whether the plug-in told of what went wrong. */
juce::String errorLinesToldSince (const juce::String& before);
} // namespace sonaplex::host
