#pragma once

#include <vesk_core/serialisation/GarbageCollectedObject.h>

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace vesk
{
/** A deep copy of a tree for the audio thread, freed by the garbage collector. */
class ValueTreeCopy : public GarbageCollectedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ValueTreeCopy>;

    /** Copies the tree deeply; message thread. */
    explicit ValueTreeCopy (const juce::ValueTree& source);

    /** Counts deletions that happened off the message thread (there should be none). */
    ~ValueTreeCopy() override;

    /** The copy. */
    juce::ValueTree tree;

    /** Copies alive now (diagnostics). */
    static int getNumLiveCopies() noexcept { return liveCopies.load(); }

    /** Copies ever deleted off the message thread (diagnostics; stays 0). */
    static int getNumDeletedOffMessageThread() noexcept { return deletedOffMessageThread.load(); }

private:
    static std::atomic<int> liveCopies;
    static std::atomic<int> deletedOffMessageThread;

    JUCE_DECLARE_NON_COPYABLE (ValueTreeCopy)
};
} // namespace vesk
