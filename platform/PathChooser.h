#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sonaplex::platform
{
/**
    Asks the user for a folder or a file. The programs use the desktop's choosers (NativePathChooser);
    tests inject the answers. Message thread only; the answer may come at once or later, and an
    empty File means the user cancelled.
*/
class PathChooser
{
public:
    using Answer = std::function<void (const juce::File&)>;

    virtual ~PathChooser();

    /** Asks for one existing folder. */
    virtual void chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer) = 0;

    /** Asks for one existing file matching the wildcard. */
    virtual void chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer) = 0;
};
} // namespace sonaplex::platform
