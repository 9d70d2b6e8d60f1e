/*
 * Makes the deep copy and keeps process-wide counts of live copies and of deletions by thread.
 */
#include "ValueTreeCopy.h"

#include <juce_events/juce_events.h>

namespace vesk
{
std::atomic<int> ValueTreeCopy::liveCopies{0};
std::atomic<int> ValueTreeCopy::deletedOffMessageThread{0};

ValueTreeCopy::ValueTreeCopy (const juce::ValueTree& source)
    : tree (source.createCopy())
{
    ++liveCopies;
}

ValueTreeCopy::~ValueTreeCopy()
{
    --liveCopies;

    auto* const mm = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager no thread counts as the message thread, so a deletion after its
    // shutdown is counted too.
    if (mm == nullptr || !mm->isThisTheMessageThread())
        ++deletedOffMessageThread;
}
} // namespace vesk
