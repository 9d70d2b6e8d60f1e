#pragma once

#include <vesk_plugin/toolkit/ObjConfig.h>

#include <functional>
#include <map>

namespace vesk
{
class XmlComponentInterface;

/** Makes a new control from its construction context; the caller owns the result. */
using XmlComponentFactory = std::function<XmlComponentInterface*(ObjConfig&)>;

/** Registers (or replaces) the factory of a component type; the registry lives as long as the
    program or plug-in is loaded. Usually called through VESK_REGISTER_XML_COMPONENT. */
void registerXmlComponentType (const juce::String& typeName, XmlComponentFactory factory);

/** Every registered type, by name; created on first use. */
std::map<juce::String, XmlComponentFactory>& getXmlComponentFactories();

/** A new control of the registered type, or null when no factory is registered under the name. */
XmlComponentInterface* createXmlComponent (const juce::String& typeName, ObjConfig& config);
} // namespace vesk
