#include "QueuedPathChooser.h"

namespace sonaplex::test
{
void QueuedPathChooser::answerNext (Answer& answer)
{
    auto next = juce::File();
    if (!answers.empty())
    {
        next = answers.front();
        answers.pop_front();
    }
    answer (next);
}

void QueuedPathChooser::chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer)
{
    titles.add (title);
    wildcards.add ("*");
    startFolders.add (startFolder);
    answerNext (answer);
}

void QueuedPathChooser::chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer)
{
    titles.add (title);
    wildcards.add (wildcard);
    startFolders.add (startFolder);
    answerNext (answer);
}
} // namespace sonaplex::test
