#include "ValueTreeSerialisation.h"

#include "Serializable.h"
#include "SerializableFactory.h"
#include "UnregisteredObject.h"

namespace vesk
{
namespace
{
    const juce::Identifier objectTypeKey ("object_type");
    const juce::Identifier objectVersionKey ("object_version");
    const juce::Identifier objectPropertyNameKey ("object_property_name");
} // namespace

juce::ValueTree serializeValueTree (const juce::ValueTree& source)
{
    auto copy = source.createCopy();
    serializeObjectProperties (copy);
    return copy;
}

bool deserializeValueTree (juce::ValueTree& tree)
{
    if (!deserializeObjectProperties (tree))
        return false;

    removeSerializedObjects (tree);
    return true;
}

juce::ValueTree serializeObject (juce::ReferenceCountedObject* object)
{
    auto* const serializable = dynamic_cast<Serializable*> (object);

    if (serializable == nullptr)
        return {};

    juce::ValueTree node (getSerializedObjectType());
    int version = 0;
    juce::String typeName;
    serializable->serialize (node, version, typeName);

    node.setProperty (objectTypeKey, typeName, nullptr);
    node.setProperty (objectVersionKey, version, nullptr);
    return node;
}

void serializeObjectProperties (juce::ValueTree& tree)
{
    // Children first, so the object nodes appended below are never visited.
    for (auto child : tree)
        serializeObjectProperties (child);

    juce::Array<juce::Identifier> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i));

    for (const auto& name : names)
    {
        const auto value = tree.getProperty (name);

        if (!value.isObject() || value.getObject() == nullptr)
            continue;

        auto node = serializeObject (value.getObject());

        if (node.isValid())
        {
            node.setProperty (objectPropertyNameKey, name.toString(), nullptr);
            tree.appendChild (node, nullptr);
        }

        tree.removeProperty (name, nullptr);
    }
}

bool deserializeObjectProperties (juce::ValueTree& tree)
{
    const auto isObjectNode = tree.hasType (getSerializedObjectType());
    const auto creator = isObjectNode ? SerializableFactory::getInstance().findCreator (tree.getProperty (objectTypeKey).toString())
                                      : SerializableFactory::Creator();

    // A node of an unregistered kind is kept whole, exactly as read: nothing inside it is decoded.
    if (!isObjectNode || creator)
        for (auto child : tree)
            deserializeObjectProperties (child);

    if (!isObjectNode)
        return true;

    auto parent = tree.getParent();

    if (!parent.isValid())
        return false;

    const auto propertyName = tree.getProperty (objectPropertyNameKey).toString();

    // A node without a property name can't be placed: JUCE rejects empty identifiers.
    if (propertyName.isEmpty())
        return true;

    // An unregistered kind stands in its property as a keeper of its node, which the next
    // encoding writes back unchanged.
    auto* const object = creator ? creator (tree) : new UnregisteredObject (tree);
    parent.setProperty (juce::Identifier (propertyName), juce::var (object), nullptr);
    return true;
}

void removeSerializedObjects (juce::ValueTree& tree)
{
    juce::Array<juce::ValueTree> objectNodes;

    for (auto child : tree)
    {
        if (child.hasType (getSerializedObjectType()))
            objectNodes.add (child);
        else
            removeSerializedObjects (child);
    }

    for (auto& node : objectNodes)
        tree.removeChild (node, nullptr);
}
} // namespace vesk
