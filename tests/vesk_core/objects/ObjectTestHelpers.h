#pragma once

#include <vesk_core/objects/BuiltInObjectTypes.h>
#include <vesk_core/serialisation/ValueTreeSerialisation.h>
#include <vesk_core/utils/SystemErrorBuffer.h>

#include <juce_data_structures/juce_data_structures.h>

namespace sonaplex::test
{
/** The object kinds are registered before any test decodes a tree. */
inline const bool builtInObjectTypesRegistered = (vesk::registerBuiltInObjectTypes(), true);

/** A "serialized_object" node made by the object itself, as the encoding pass makes it. */
inline juce::ValueTree encodeObject (juce::ReferenceCountedObject& object)
{
    return vesk::serializeObject (&object);
}

/** A state tree holding one object node under the property "thing" of its child "holder". */
inline juce::ValueTree treeHolding (const juce::ValueTree& objectNode)
{
    juce::ValueTree root ("current");
    juce::ValueTree holder ("holder");
    auto node = objectNode.createCopy();
    node.setProperty ("object_property_name", "thing", nullptr);
    holder.appendChild (node, nullptr);
    root.appendChild (holder, nullptr);
    return root;
}

/** Empties the process-wide error buffer, so a test can count what it reports. */
inline void clearReportedErrors()
{
    auto* buffer = vesk::SystemErrorBuffer::getInstance();

    while (buffer->getNumRecords() > 0)
        buffer->removeRecord (buffer->getFirstRecord());
}

/** How many records wait in the process-wide error buffer. */
inline int numReportedErrors()
{
    return vesk::SystemErrorBuffer::getInstance()->getNumRecords();
}
} // namespace sonaplex::test
