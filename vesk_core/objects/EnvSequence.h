#pragma once

#include "EnvSequenceGroove.h"
#include "EnvSequenceStep.h"

#include <vesk_core/serialisation/GarbageCollectedObject.h>
#include <vesk_core/serialisation/Serializable.h>

#include <vector>

namespace vesk::EnvSequence
{
/** A step sequence of envelopes that travels inside tree properties (type "SegSeqSequence"):
    steps whose lengths follow a groove, and an active range. A stored sequence of more than
    maxSteps steps is not built; it is kept as read and written back unchanged. */
class Sequence : public GarbageCollectedObject,
                 public Serializable
{
public:
    /** The registered type name. */
    static constexpr const char* typeName = "SegSeqSequence";

    /** The most steps a stored sequence may have (each step carries an 8 KB shape table). */
    static constexpr int maxSteps = 1024;

    /** The default: groove "1/16", range 1 to 16, 16 default steps of length 0.25. */
    Sequence();

    /** Sets every step's length from the groove and keeps the groove with its totals. */
    void setGroove (Groove newGroove);

    void serialize (juce::ValueTree& tree, int& version, juce::String& typeNameOut) override;

    /** The creator: builds a sequence from its node; never null. */
    static juce::ReferenceCountedObject* fromValueTree (const juce::ValueTree& node);

    const Groove& getGroove() const noexcept { return groove; }
    const std::vector<Step>& getSteps() const noexcept { return steps; }
    int getStart() const noexcept { return start; }
    int getEnd() const noexcept { return end; }

    /** True when the stored sequence was too long to build and is only kept for saving. */
    bool isKeptUnbuilt() const noexcept { return keptNode.isValid(); }

private:
    Groove groove;
    int start = 1;
    int end = 16;
    std::vector<Step> steps;
    juce::ValueTree keptNode;

    JUCE_DECLARE_NON_COPYABLE (Sequence)
};
} // namespace vesk::EnvSequence
