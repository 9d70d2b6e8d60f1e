#pragma once

#include <platform/PathChooser.h>

#include <deque>

namespace sonaplex::test
{
/** Answers every question at once from a queue (an empty File, like a cancelled chooser, when it
    runs dry) and records the titles and wildcards asked with. */
class QueuedPathChooser final : public platform::PathChooser
{
public:
    void chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer) override;
    void chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer) override;

    std::deque<juce::File> answers;
    juce::StringArray titles;
    juce::StringArray wildcards;
    juce::Array<juce::File> startFolders;

private:
    void answerNext (Answer& answer);
};
} // namespace sonaplex::test
