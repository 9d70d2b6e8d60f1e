#pragma once

#include "PathChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonaplex::platform
{
/** The desktop's own choosers, launched without blocking the message loop; one question at a time. */
class NativePathChooser final : public PathChooser
{
public:
    void chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer) override;
    void chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer) override;

private:
    void launch (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, int flags, Answer answer);

    std::shared_ptr<juce::FileChooser> chooser;
};
} // namespace sonaplex::platform
