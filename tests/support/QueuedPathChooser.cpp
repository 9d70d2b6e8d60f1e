/*
 * Logs each question, then takes its answer off the queue before calling back, so a question asked
 * from within the callback gets the next answer.
 */
#include "QueuedPathChooser.h"

namespace sonaplex::test
{
void QueuedPathChooser::ask (Question question)
{
    titles.add (question.title);
    wildcards.add (question.wildcard);
    startFolders.add (question.startFolder);

    auto next = juce::File();
    if (!answers.empty())
    {
        next = answers.front();
        answers.pop_front();
    }
    question.answer (next);
}
} // namespace sonaplex::test
