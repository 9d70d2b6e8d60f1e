#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vesk
{
/** The process-wide registry of creators of serialisable objects, by type name. */
class SerializableFactory : private juce::DeletedAtShutdown
{
public:
    /** Builds an object from its "serialized_object" node; null when the node lacks what the
        kind needs. The new object is held by the garbage collector only. */
    using Creator = std::function<juce::ReferenceCountedObject*(const juce::ValueTree&)>;

    /** The factory, created on first use. */
    static SerializableFactory& getInstance();

    /** Enters or replaces the creator for a type name (case-sensitive). */
    void registerType (const juce::String& typeName, Creator creator);

    /** The creator registered under the name, or an empty function. */
    Creator findCreator (const juce::String& typeName) const;

    ~SerializableFactory() override;

private:
    SerializableFactory() = default;

    JUCE_DECLARE_NON_COPYABLE (SerializableFactory)
};

/** The type of the nodes that carry encoded objects. */
const juce::Identifier& getSerializedObjectType();
} // namespace vesk
