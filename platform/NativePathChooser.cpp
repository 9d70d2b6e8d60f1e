#include "NativePathChooser.h"

#include "Opener.h"

namespace sonaplex::platform
{
namespace
{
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
} // namespace

NativePathChooser::NativePathChooser() = default;

NativePathChooser::~NativePathChooser()
{
    stopTimer();
    if (desktopChooser != nullptr)
        desktopChooser->kill();
}

void NativePathChooser::chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer)
{
    launch (title, startFolder, "*", true, std::move (answer));
}

void NativePathChooser::chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer)
{
    launch (title, startFolder, wildcard, false, std::move (answer));
}

void NativePathChooser::launch (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, bool isFolder, Answer answer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (chooser != nullptr || desktopChooser != nullptr)
        return; // a question is open already

    if (launchDesktopChooser (title, startFolder, wildcard, isFolder))
    {
        pendingAnswer = std::move (answer);
        startTimer (100);
        return;
    }

    // JUCE's desktop dialogs on Linux change the process's working folder and environment to
    // start zenity: its own dialog instead, drawn in the process.
    chooser = std::make_shared<juce::FileChooser> (title, startFolder, wildcard, false);
    const auto flags = juce::FileBrowserComponent::openMode | (isFolder ? juce::FileBrowserComponent::canSelectDirectories : juce::FileBrowserComponent::canSelectFiles);
    chooser->launchAsync (flags, [this, answer = std::move (answer)] (const juce::FileChooser& finished)
                          {
                              const auto result = finished.getResult();
                              // The chooser must outlive its own callback: it is released from the next message.
                              juce::MessageManager::callAsync ([finishedChooser = std::move (chooser)] {});
                              answer (result); });
}

bool NativePathChooser::launchDesktopChooser (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, bool isFolder)
{
    const auto zenity = findProgramOnPath ("zenity");
    const auto kdialog = findProgramOnPath ("kdialog");
    const auto isKdeSession = juce::SystemStats::getEnvironmentVariable ("KDE_FULL_SESSION", {}).equalsIgnoreCase ("true");
    const auto useKdialog = kdialog != juce::File() && (isKdeSession || zenity == juce::File());
    if (!useKdialog && zenity == juce::File())
        return false;

    const auto start = startFolder.isDirectory() ? startFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto window = windowIdOfActiveWindow();
    const auto patterns = patternsOf (wildcard);
    juce::StringArray arguments;
    if (useKdialog)
    {
        arguments.add (kdialog.getFullPathName());
        if (title.isNotEmpty())
            arguments.add ("--title=" + title);
        if (window.isNotEmpty())
            arguments.addArray ({"--attach", window});
        arguments.add (isFolder ? "--getexistingdirectory" : "--getopenfilename");
        arguments.add (start.getFullPathName());
        if (!isFolder && !patterns.isEmpty())
            arguments.add ("(" + patterns.joinIntoString (" ") + ")");
    }
    else
    {
        // zenity takes its parent window from the environment: given to zenity alone through env.
        if (const auto env = findProgramOnPath ("env"); window.isNotEmpty() && env != juce::File())
            arguments.addArray ({env.getFullPathName(), "WINDOWID=" + window});
        arguments.addArray ({zenity.getFullPathName(), "--file-selection"});
        if (title.isNotEmpty())
            arguments.add ("--title=" + title);
        if (isFolder)
            arguments.add ("--directory");
        // A trailing separator opens the folder itself rather than selecting it in its parent.
        arguments.add ("--filename=" + start.getFullPathName() + "/");
        if (!isFolder && !patterns.isEmpty())
            arguments.add ("--file-filter=" + patterns.joinIntoString (" "));
    }

    desktopChooser = std::make_unique<juce::ChildProcess>();
    if (desktopChooser->start (arguments, juce::ChildProcess::wantStdOut))
        return true;
    desktopChooser.reset();
    return false;
}

void NativePathChooser::timerCallback()
{
    if (desktopChooser == nullptr || desktopChooser->isRunning())
        return;
    stopTimer();
    // The chosen path on the first line; nothing when the user cancelled.
    const auto output = desktopChooser->readAllProcessOutput();
    desktopChooser.reset();
    const auto path = juce::StringArray::fromLines (output)[0].trim();
    const auto result = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    auto answer = std::move (pendingAnswer);
    pendingAnswer = nullptr;
    if (answer)
        answer (result);
}
} // namespace sonaplex::platform
