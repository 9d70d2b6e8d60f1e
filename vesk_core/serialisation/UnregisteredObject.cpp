/*
 * Holds a private copy of an object node and replays it on saving. serialize copies the node's own
 * properties and children into the new node and hands back the stored type name and version, from
 * which the caller writes the framework keys.
 */
#include "UnregisteredObject.h"

namespace vesk
{
namespace
{
    const juce::Identifier objectTypeKey ("object_type");
    const juce::Identifier objectVersionKey ("object_version");
    const juce::Identifier objectPropertyNameKey ("object_property_name");
} // namespace

UnregisteredObject::UnregisteredObject (const juce::ValueTree& objectNode)
    : keptNode (objectNode.createCopy())
{
}

void UnregisteredObject::serialize (juce::ValueTree& tree, int& version, juce::String& typeName)
{
    // The encoding pass adds the three framework keys itself, after the object's own data.
    for (int i = 0; i < keptNode.getNumProperties(); ++i)
    {
        const auto name = keptNode.getPropertyName (i);

        if (name != objectTypeKey && name != objectVersionKey && name != objectPropertyNameKey)
            tree.setProperty (name, keptNode.getProperty (name), nullptr);
    }

    // A tree node can have only one parent, so copies are handed out and the kept node stays whole
    // for the next save.
    for (const auto& child : keptNode)
        tree.appendChild (child.createCopy(), nullptr);

    typeName = getTypeName();
    // A node without a version reads as 0.
    version = (int) keptNode.getProperty (objectVersionKey);
}

juce::String UnregisteredObject::getDescription() const
{
    return "Unregistered object \"" + getTypeName() + "\"";
}

juce::String UnregisteredObject::getTypeName() const
{
    return keptNode.getProperty (objectTypeKey).toString();
}
} // namespace vesk
