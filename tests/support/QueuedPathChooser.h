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
    /** Nothing to close: every question is answered at once. */
    void closeQuestion() override {}

    std::deque<juce::File> answers;
    juce::StringArray titles;
    juce::StringArray wildcards;
    juce::Array<juce::File> startFolders;

private:
    void ask (Question question) override;
};
} // namespace sonaplex::test
