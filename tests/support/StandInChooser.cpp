#include "StandInChooser.h"

#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sonaplex::test
{
StandInChooser::StandInChooser (const juce::File& folderIn, const juce::String& programName)
    : folder (folderIn)
    , path ("PATH", folderIn.getChildFile ("bin").getFullPathName().toRawUTF8())
{
    folder.getChildFile ("bin").createDirectory();
    const auto sleep = juce::File ("/usr/bin/sleep").existsAsFile() ? juce::File ("/usr/bin/sleep") : juce::File ("/bin/sleep");
    const auto script = folder.getChildFile ("bin").getChildFile (programName);
    // Shell built-ins only, but for the sleep: PATH holds nothing else. Runs side by side (two
    // choosers asking at once) each claim a number of their own, a file made only if it is not
    // there yet (noclobber; through printf, since a failed redirection of ":" ends the shell);
    // the process id is written last, so a run counted has recorded everything else.
    const juce::String text (R"(#!/bin/sh
dir='FOLDER'
set -C
n=1
until { printf "" > "$dir/claim-$n"; } 2> /dev/null; do n=$((n + 1)); done
set +C
{ for a in "$@"; do printf 'arg=%s\n' "$a"; done; printf 'cwd=%s\nwindow=%s\n' "$PWD" "${WINDOWID-unset}"; } > "$dir/record-$n"
printf '%s\n' "$$" > "$dir/pid-$n"
[ -f "$dir/never-$n" ] && exec 'SLEEP' 600
if [ -f "$dir/answer-$n" ]; then
    IFS= read -r answer < "$dir/answer-$n"
    printf '%s\n' "$answer"
    exit 0
fi
exit 1
)");
    script.replaceWithText (text.replace ("FOLDER", folder.getFullPathName()).replace ("SLEEP", sleep.getFullPathName()), false, false, "\n");
    script.setExecutePermission (true);
}

void StandInChooser::answerRun (int run, const juce::String& answer) const
{
    folder.getChildFile ("answer-" + juce::String (run)).replaceWithText (answer + "\n", false, false, "\n");
}

void StandInChooser::neverAnswerRun (int run) const
{
    folder.getChildFile ("never-" + juce::String (run)).create();
}

int StandInChooser::runs() const
{
    // A run's id file is made, then written in one write: counted once it holds the id.
    int count = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "pid-*"))
        if (file.loadFileAsString().trim().getIntValue() > 0)
            ++count;
    return count;
}

juce::String StandInChooser::recorded (int run) const
{
    return folder.getChildFile ("record-" + juce::String (run)).loadFileAsString().trimEnd();
}

int StandInChooser::processIdOf (int run) const
{
    return folder.getChildFile ("pid-" + juce::String (run)).loadFileAsString().trim().getIntValue();
}

bool StandInChooser::waitUntilEnded (int run, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    // Waits for one descriptor to become readable; false when the time is up first.
    const auto readable = [end] (int descriptor)
    {
        for (;;)
        {
            const auto left = (int) juce::jmax (0.0, end - juce::Time::getMillisecondCounterHiRes());
            pollfd watched{descriptor, POLLIN, 0};
            const auto ready = ::poll (&watched, 1, left);
            if (ready >= 0 || errno != EINTR)
                return ready > 0;
        }
    };

    // The id file is watched from before it is first looked for, so its writing is never missed.
    const auto folderEvents = ::inotify_init1 (IN_CLOEXEC);
    if (folderEvents < 0)
        return false;
    ::inotify_add_watch (folderEvents, folder.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE | IN_MOVED_TO);
    auto id = processIdOf (run);
    while (id <= 0 && readable (folderEvents))
    {
        char events[4096];
        [[maybe_unused]] const auto taken = ::read (folderEvents, events, sizeof (events));
        id = processIdOf (run);
    }
    ::close (folderEvents);
    if (id <= 0)
        return false;

    // A process descriptor becomes readable when the process ends; one already waited for is gone.
    const auto process = (int) ::syscall (SYS_pidfd_open, id, 0);
    if (process < 0)
        return errno == ESRCH;
    const auto ended = readable (process);
    ::close (process);
    return ended;
}

bool StandInChooser::isGone (int run) const
{
    const auto id = processIdOf (run);
    if (id <= 0)
        return false;
    // Its id may be another's by now, on a machine that makes many processes: a run of this
    // process's choosers, ended or not, is its child.
    const auto stat = juce::File ("/proc/" + juce::String (id) + "/stat").loadFileAsString();
    const auto afterName = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    const auto parent = afterName[1].getIntValue(); // after the state
    return stat.isEmpty() || parent != (int) ::getpid();
}

juce::String StandInChooser::describe (int run) const
{
    const auto id = processIdOf (run);
    return "run " + juce::String (run) + ", process " + juce::String (id) + ": " + juce::File ("/proc/" + juce::String (id) + "/stat").loadFileAsString().trim();
}
} // namespace sonaplex::test
