#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** A reference-counted object that registers with the garbage collector when built; the
    collector holds one reference and deletes the object on the message thread once that is
    the last one, so no other thread ever deletes it. */
class GarbageCollectedObject : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GarbageCollectedObject>;

    /** Registers with the collector, which takes the first reference. */
    GarbageCollectedObject();

    /** Leaves the collector's list when something else destroyed it, so no pointer dangles. */
    ~GarbageCollectedObject() override;

    JUCE_DECLARE_NON_COPYABLE (GarbageCollectedObject)
};
} // namespace vesk
