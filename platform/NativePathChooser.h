#pragma once

#include "PathChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonaplex::platform
{
/**
    The desktop's own choosers (zenity, or kdialog in a KDE session or without zenity), run as
    programs with an argument list; JUCE's own dialog when the desktop has neither. Launched
    without blocking the message loop; one question at a time. The process's working folder and
    environment are left as they are (it may be a host's): the program gets its start folder and
    parent window as arguments. A question still open when the chooser goes is closed unanswered.
*/
class NativePathChooser final : public PathChooser,
                                private juce::Timer
{
public:
    NativePathChooser();
    ~NativePathChooser() override;

    void chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer) override;
    void chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer) override;

private:
    void launch (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, bool isFolder, Answer answer);
    bool launchDesktopChooser (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, bool isFolder);
    void timerCallback() override;

    std::shared_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::ChildProcess> desktopChooser;
    Answer pendingAnswer;

    NativePathChooser (const NativePathChooser&) = delete;
    NativePathChooser& operator= (const NativePathChooser&) = delete;
};
} // namespace sonaplex::platform
