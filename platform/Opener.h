#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::platform
{
/* Opening documents, folders and web pages with the desktop's `xdg-open`, and starting our own
   programs. Every launch passes an argument list straight to the new process (no shell reads
   it), writes its output nowhere, and is checked before it starts: a failure is returned, never
   a process that could not have run. A child is reaped soon after it ends, off the caller's
   thread, so none is left a zombie. */

/** Opens an existing file with its default application. */
juce::Result openDocument (const juce::File& document);

/** Opens an existing folder in the file manager. */
juce::Result openFolder (const juce::File& folder);

/** Shows an existing file or folder by opening the folder that holds it. */
juce::Result revealFile (const juce::File& file);

/** Opens an http or https address in the web browser; other schemes are refused. */
juce::Result openWebPage (const juce::String& address);

/** Starts an executable file with the arguments; the program must exist and be executable, and
    no argument may be empty. */
juce::Result startProgram (const juce::File& program, const juce::StringArray& arguments = {});

/** The executable file of that name in the first PATH folder holding one; none when absent. */
juce::File findProgramOnPath (const juce::String& name);

/** Launched processes that have not been seen to finish yet. */
int getNumUnfinishedLaunches();
} // namespace sonaplex::platform
