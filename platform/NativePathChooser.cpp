#include "NativePathChooser.h"

#include "ChildProcessPermit.h"
#include "DiskLook.h"
#include "Opener.h"

#include <algorithm>
#include <utility>

namespace sonaplex::platform
{
namespace
{
    // A program killed with SIGKILL ends at once, unless the kernel holds it in a call it cannot
    // leave (a stalled mount): the message thread, perhaps a host's, waits no longer than this
    // for one when its chooser goes.
    constexpr int endedProgramWaitMs = 2000;
    constexpr int pollMs = 100;

    // Message thread only.
    std::vector<NativePathChooser*>& livingChoosers()
    {
        static std::vector<NativePathChooser*> choosers;
        return choosers;
    }

    juce::String windowIdOfActiveWindow()
    {
        if (auto* top = juce::TopLevelWindow::getActiveTopLevelWindow())
            if (auto* handle = top->getWindowHandle())
                return juce::String (static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (handle)));
        return {};
    }

    juce::StringArray patternsOf (const juce::String& wildcard)
    {
        juce::StringArray patterns;
        patterns.addTokens (wildcard, ";,|", "\"");
        patterns.trim();
        patterns.removeEmptyStrings();
        if (patterns.size() == 1 && (patterns[0] == "*" || patterns[0] == "*.*"))
            patterns.clear();
        return patterns;
    }

    // The program prints the chosen path and a line end, nothing when the user cancelled. Only
    // the line end goes: a folder's name may end in a space.
    juce::File answerIn (const juce::String& output)
    {
        const auto path = output.endsWithChar ('\n') ? output.dropLastCharacters (1) : output;
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
} // namespace

NativePathChooser::NativePathChooser()
    : lifeToken (std::make_shared<NativePathChooser*> (this))
{
    livingChoosers().push_back (this);
}

NativePathChooser::~NativePathChooser()
{
    auto& choosers = livingChoosers();
    choosers.erase (std::remove (choosers.begin(), choosers.end(), this), choosers.end());

    // The asker is going too: its question ends in neither of its callbacks.
    pendingAnswer = nullptr;
    pendingClosed = nullptr;
    endQuestion();
    waitForEndedPrograms();
    stopTimer();
}

void NativePathChooser::closeQuestion()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto closed = endQuestion())
        closed();
}

void NativePathChooser::closeEveryQuestion()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A closed callback may make or delete a chooser: each is looked for again before it is closed.
    const auto choosers = livingChoosers();
    for (auto* chooser : choosers)
    {
        const auto& living = livingChoosers();
        if (std::find (living.begin(), living.end(), chooser) != living.end())
            chooser->closeQuestion();
    }
}

void NativePathChooser::ask (Question question)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A closed callback may ask again: the question asked here is the one left open.
    while (auto closed = endQuestion())
        closed();

    pendingAnswer = std::exchange (question.answer, nullptr);
    pendingClosed = std::exchange (question.closed, nullptr);

    // The start folder and the desktop's choosers are looked for off the message thread: a start
    // folder on a stalled mount would freeze the window that asks (a host's, perhaps). The
    // question is open meanwhile; closed or asked anew before the answer, it launches nothing.
    const auto asked = ++questionNumber;
    isLooking = true;
    const std::weak_ptr<NativePathChooser*> alive = lifeToken;
    DiskLook::post ([alive, asked, question]() -> DiskLook::Answer
                    {
                        Look look;
                        look.start = question.startFolder.isDirectory() ? question.startFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
                        look.zenity = findProgramOnPath ("zenity");
                        look.kdialog = findProgramOnPath ("kdialog");
                        look.env = findProgramOnPath ("env");
                        return [alive, asked, question, look]
                        {
                            if (const auto self = alive.lock(); self != nullptr)
                                if (auto* chooser = *self; chooser->questionNumber == asked && chooser->isLooking)
                                    chooser->launch (question, look);
                        }; });
}

void NativePathChooser::launch (const Question& question, const Look& look)
{
    isLooking = false;
    if (launchDesktopChooser (question, look))
    {
        startTimer (pollMs);
        return;
    }
    launchOwnDialog (question, look.start);
}

void NativePathChooser::launchOwnDialog (const Question& question, const juce::File& start)
{
    // JUCE's desktop dialogs on Linux change the process's working folder and environment to
    // start zenity: its own dialog instead, drawn in the process.
    ownDialog = std::make_shared<juce::FileChooser> (question.title, start, question.wildcard, false);
    const auto flags = juce::FileBrowserComponent::openMode | (question.isFolder ? juce::FileBrowserComponent::canSelectDirectories : juce::FileBrowserComponent::canSelectFiles);
    // Runs only while the dialog is this chooser's: a closed dialog never calls back.
    ownDialog->launchAsync (flags, [this] (const juce::FileChooser& finished)
                            {
                                const auto result = finished.getResult();
                                // The dialog must outlive its own callback: it is released from the next message.
                                juce::MessageManager::callAsync ([finishedDialog = std::move (ownDialog)] {});
                                pendingClosed = nullptr;
                                if (auto answer = std::exchange (pendingAnswer, nullptr))
                                    answer (result); });
}

bool NativePathChooser::launchDesktopChooser (const Question& question, const Look& look)
{
    const auto& zenity = look.zenity;
    const auto& kdialog = look.kdialog;
    const auto isKdeSession = juce::SystemStats::getEnvironmentVariable ("KDE_FULL_SESSION", {}).equalsIgnoreCase ("true");
    const auto useKdialog = kdialog != juce::File() && (isKdeSession || zenity == juce::File());
    if (!useKdialog && zenity == juce::File())
        return false;

    const auto& start = look.start;
    const auto window = windowIdOfActiveWindow();
    const auto patterns = patternsOf (question.wildcard);
    juce::StringArray arguments;
    if (useKdialog)
    {
        arguments.add (kdialog.getFullPathName());
        if (question.title.isNotEmpty())
            arguments.add ("--title=" + question.title);
        if (window.isNotEmpty())
            arguments.addArray ({"--attach", window});
        arguments.add (question.isFolder ? "--getexistingdirectory" : "--getopenfilename");
        arguments.add (start.getFullPathName());
        if (!question.isFolder && !patterns.isEmpty())
            arguments.add ("(" + patterns.joinIntoString (" ") + ")");
    }
    else
    {
        // zenity takes its parent window from the environment: given to zenity alone through env.
        if (window.isNotEmpty() && look.env != juce::File())
            arguments.addArray ({look.env.getFullPathName(), "WINDOWID=" + window});
        arguments.addArray ({zenity.getFullPathName(), "--file-selection"});
        if (question.title.isNotEmpty())
            arguments.add ("--title=" + question.title);
        if (question.isFolder)
            arguments.add ("--directory");
        // A trailing separator opens the folder itself rather than selecting it in its parent.
        arguments.add ("--filename=" + start.getFullPathName() + "/");
        if (!question.isFolder && !patterns.isEmpty())
            arguments.add ("--file-filter=" + patterns.joinIntoString (" "));
    }

    desktopChooser = std::make_unique<juce::ChildProcess>();
    // The user asked for a chooser: one of the few processes the plug-in starts in its host.
    const ChildProcessPermit permit;
    if (desktopChooser->start (arguments, juce::ChildProcess::wantStdOut))
        return true;
    desktopChooser.reset();
    return false;
}

PathChooser::Closed NativePathChooser::endQuestion()
{
    // A look still on its way launches nothing once it answers.
    ++questionNumber;
    isLooking = false;
    pendingAnswer = nullptr;
    auto closed = std::exchange (pendingClosed, nullptr);
    // JUCE's dialog leaves the screen and its modal state with the chooser object.
    ownDialog.reset();
    if (desktopChooser != nullptr)
        endProgram (std::move (desktopChooser));
    return closed;
}

void NativePathChooser::endProgram (std::unique_ptr<juce::ChildProcess> program)
{
    // Killed only while it is not yet waited for: isRunning waits for a program that has ended,
    // and its process id could then be another's.
    if (program->isRunning())
        program->kill();
    endedPrograms.push_back (std::move (program));
    startTimer (pollMs);
}

void NativePathChooser::waitForEndedPrograms()
{
    for (auto& program : endedPrograms)
        program->waitForProcessToFinish (endedProgramWaitMs);
    endedPrograms.clear();
}

void NativePathChooser::timerCallback()
{
    // Ended programs are waited for here, off the call that ended them.
    endedPrograms.erase (std::remove_if (endedPrograms.begin(), endedPrograms.end(), [] (const auto& program)
                                         { return !program->isRunning(); }),
                         endedPrograms.end());

    if (desktopChooser != nullptr && !desktopChooser->isRunning())
    {
        const auto output = desktopChooser->readAllProcessOutput();
        desktopChooser.reset();
        if (endedPrograms.empty())
            stopTimer();
        pendingClosed = nullptr;
        if (auto answer = std::exchange (pendingAnswer, nullptr))
            answer (answerIn (output));
        return;
    }

    if (desktopChooser == nullptr && endedPrograms.empty())
        stopTimer();
}
} // namespace sonaplex::platform
