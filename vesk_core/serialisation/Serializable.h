#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
/** An object that can travel inside a tree property: before a tree is written it becomes a
    "serialized_object" child, and after reading it is rebuilt by its registered creator.
    Implementers also derive from GarbageCollectedObject (a juce::var refers only to
    reference-counted objects). */
class Serializable
{
public:
    virtual ~Serializable() = default;

    /** Writes the object's data into the fresh "serialized_object" node and reports its
        registered type name and format version. */
    virtual void serialize (juce::ValueTree& tree, int& version, juce::String& typeName) = 0;

    /** A one-line text for debugging tools; by default "{" + the class name + "}". */
    virtual juce::String getDescription() const;
};
} // namespace vesk
