#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
/** A deep copy of the tree in which every serialisable object property became a
    "serialized_object" child; properties holding non-serialisable objects are dropped. */
juce::ValueTree serializeValueTree (const juce::ValueTree& source);

/** Rebuilds the objects of a freshly read tree in place and removes the object nodes; false
    (nothing removed) only when the tree itself is an object node. A node of a type without a
    registered creator becomes an UnregisteredObject that writes the node back when encoded. */
bool deserializeValueTree (juce::ValueTree& tree);

/** Encodes one object into a "serialized_object" node; invalid when it is not serialisable. */
juce::ValueTree serializeObject (juce::ReferenceCountedObject* object);

/** Encodes every object property of the tree and its descendants in place. */
void serializeObjectProperties (juce::ValueTree& tree);

/** Turns every object node below (and at) the tree back into a property of its parent (an
    UnregisteredObject for a type without a creator). */
bool deserializeObjectProperties (juce::ValueTree& tree);

/** Removes every object node below the tree. */
void removeSerializedObjects (juce::ValueTree& tree);
} // namespace vesk
