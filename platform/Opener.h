#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sonaplex::platform
{
/* Opening documents, folders and web pages with the desktop's `xdg-open`, and starting our own
   programs. Every launch passes an argument list straight to the new process (no shell reads
   it), writes its output nowhere, and is checked before it starts: a failure is returned, never
   a process that could not have run. A child is reaped soon after it ends, off the caller's
   thread, so none is left a zombie.

   The functions that return a Result look at the disk (the target, each PATH folder) on the
   caller's thread: the message thread, which must never wait for a disk that stalls, uses the
   ones that end in OffThread. */

/** What an off-thread request came to; run on the message thread. */
using Outcome = std::function<void (const juce::Result&)>;

/** Opens an existing file with its default application. */
juce::Result openDocument (const juce::File& document);

/** Opens an existing folder in the file manager. */
juce::Result openFolder (const juce::File& folder);

/** Shows an existing file or folder by opening the folder that holds it. */
juce::Result revealFile (const juce::File& file);

/** Opens an http or https address in the web browser; other schemes are refused. */
juce::Result openWebPage (const juce::String& address);

/** As openWebPage, made as one of the module's disk looks (DiskLook) with PATH as it is now, so
    a look stuck on a stalled disk holds it back for a moment only; the outcome, if any, runs on
    the message thread, and an asker that may go meanwhile has it check a safe pointer. A request
    still queued at JUCE's shutdown is dropped. Any thread. */
void openWebPageOffThread (const juce::String& address, Outcome outcome = {});

/** As revealFile, made as a disk look as openWebPageOffThread is. Any thread. */
void revealFileOffThread (const juce::File& file, Outcome outcome = {});

/** Starts an executable file with the arguments; the program must exist and be executable, and
    no argument may be empty. */
juce::Result startProgram (const juce::File& program, const juce::StringArray& arguments = {});

/** The executable file of that name in the first PATH folder holding one; none when absent. */
juce::File findProgramOnPath (const juce::String& name);

/** Launched processes that have not been seen to finish yet. */
int getNumUnfinishedLaunches();

/** Waits until every launched process has been seen to finish, at most timeoutMs; false if some
    still ran then. */
bool waitForLaunchesToFinish (int timeoutMs);
} // namespace sonaplex::platform
