#include "XmlComponentFactory.h"

namespace vesk
{
std::map<juce::String, XmlComponentFactory>& getXmlComponentFactories()
{
    // Registrations run in static initialisers of other files: the map must exist before them.
    static std::map<juce::String, XmlComponentFactory> factories;
    return factories;
}

void registerXmlComponentType (const juce::String& typeName, XmlComponentFactory factory)
{
    getXmlComponentFactories()[typeName] = std::move (factory);
}

XmlComponentInterface* createXmlComponent (const juce::String& typeName, ObjConfig& config)
{
    auto& factories = getXmlComponentFactories();
    const auto it = factories.find (typeName);

    if (it == factories.end() || !it->second)
        return nullptr;

    return it->second (config);
}
} // namespace vesk
