#pragma once

#include "PathChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace sonaplex::platform
{
/**
    The desktop's own choosers (zenity, or kdialog in a KDE session or without zenity), run as
    programs with an argument list; JUCE's own dialog when the desktop has neither. Launched
    without blocking the message loop; the start folder and the choosers are looked for off the
    message thread (DiskLook), so a start folder on a stalled mount freezes nothing. The process's working folder and environment are left as
    they are (it may be a host's): the program gets its start folder and parent window as
    arguments.

    A question closed unanswered (a newer question, closeQuestion, closeEveryQuestion, the
    chooser going) takes its window with it: JUCE's dialog is closed, the desktop's chooser
    program is ended and waited for, and what it answers no longer counts. A chooser that never
    answers thus never stops the user from asking again.
*/
class NativePathChooser final : public PathChooser,
                                private juce::Timer
{
public:
    NativePathChooser();
    ~NativePathChooser() override;

    void closeQuestion() override;

    /** Closes every chooser's open question in the process, unanswered (each one's closed
        callback runs before this returns): for a program about to close, whose windows' buttons
        JUCE's own dialog would hold, and whose askers settle what waited on their answers before
        the program saves. */
    static void closeEveryQuestion();

    /** Whether a question is open. */
    bool isAsking() const noexcept { return isLooking || ownDialog != nullptr || desktopChooser != nullptr; }

private:
    /** What the look off the message thread found: the folder to start in and the programs. */
    struct Look
    {
        juce::File start, zenity, kdialog, env;
    };

    void ask (Question question) override;
    void launch (const Question& question, const Look& look);
    bool launchDesktopChooser (const Question& question, const Look& look);
    void launchOwnDialog (const Question& question, const juce::File& start);
    /** Ends the open question's window and returns its closed callback, if any. */
    Closed endQuestion();
    /** Kills the chooser program (unless it has ended) and keeps it until it is waited for. */
    void endProgram (std::unique_ptr<juce::ChildProcess> program);
    void waitForEndedPrograms();
    void timerCallback() override;

    std::shared_ptr<juce::FileChooser> ownDialog;
    std::unique_ptr<juce::ChildProcess> desktopChooser;
    std::vector<std::unique_ptr<juce::ChildProcess>> endedPrograms;
    Answer pendingAnswer;
    Closed pendingClosed;
    // The looks' answers reach the chooser through it while it lives (message thread only).
    std::shared_ptr<NativePathChooser*> lifeToken;
    int questionNumber = 0; // the question the last look was made for
    bool isLooking = false;

    NativePathChooser (const NativePathChooser&) = delete;
    NativePathChooser& operator= (const NativePathChooser&) = delete;
};
} // namespace sonaplex::platform
