/*
 * Maps type names to creator functions. The map sits in a function-local static behind its own
 * lock, while the factory object is a thin front that getInstance makes on demand. Its destructor
 * clears the shared pointer under creationLock, so a later getInstance builds a new factory that
 * still finds the earlier registrations.
 */
#include "SerializableFactory.h"

#include <map>
#include <mutex>

namespace vesk
{
namespace
{
    std::mutex creationLock;
    SerializableFactory* instance = nullptr;

    // The registry outlives the factory singleton: registrations are made while the module
    // loads and must survive JUCE's shutdown of the singletons.
    struct Registry
    {
        std::mutex lock;
        std::map<juce::String, SerializableFactory::Creator> creators;
    };

    Registry& getRegistry()
    {
        // Built on first call, so registrations made during static initialisation don't depend on
        // the order of source files.
        static Registry registry;
        return registry;
    }
} // namespace

SerializableFactory& SerializableFactory::getInstance()
{
    const std::lock_guard<std::mutex> guard (creationLock);

    if (instance == nullptr)
        instance = new SerializableFactory(); // owned by DeletedAtShutdown

    return *instance;
}

SerializableFactory::~SerializableFactory()
{
    const std::lock_guard<std::mutex> guard (creationLock);

    if (instance == this)
        instance = nullptr;
}

void SerializableFactory::registerType (const juce::String& typeName, Creator creator)
{
    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> guard (registry.lock);
    registry.creators[typeName] = std::move (creator);
}

SerializableFactory::Creator SerializableFactory::findCreator (const juce::String& typeName) const
{
    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> guard (registry.lock);
    const auto it = registry.creators.find (typeName);
    // Returns a copy, so the caller runs the creator after the lock is released and that creator
    // may look up other types.
    return it != registry.creators.end() ? it->second : Creator();
}

const juce::Identifier& getSerializedObjectType()
{
    static const juce::Identifier type ("serialized_object");
    return type;
}
} // namespace vesk
