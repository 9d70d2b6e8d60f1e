#pragma once

#include <vesk_core/serialisation/GarbageCollectedObject.h>
#include <vesk_core/serialisation/Serializable.h>

namespace vesk
{
/** Stands in a tree property for a stored object whose type has no registered creator (a kind
    of a newer version, or of a part not built in): it keeps the node it was read from and writes
    it back as it was, so loading and saving again loses nothing. Made by the decoding pass only;
    the garbage collector holds a reference. */
class UnregisteredObject : public GarbageCollectedObject,
                           public Serializable
{
public:
    /** Keeps a deep copy of the "serialized_object" node, children and all. */
    explicit UnregisteredObject (const juce::ValueTree& objectNode);

    /** Writes the kept node's own properties and children, its type name and its version. */
    void serialize (juce::ValueTree& tree, int& version, juce::String& typeName) override;

    /** "Unregistered object" and the type name. */
    juce::String getDescription() const override;

    /** The "object_type" the node named. */
    juce::String getTypeName() const;

    /** The node as it was read. */
    const juce::ValueTree& getKeptNode() const noexcept { return keptNode; }

private:
    const juce::ValueTree keptNode;

    JUCE_DECLARE_NON_COPYABLE (UnregisteredObject)
};
} // namespace vesk
