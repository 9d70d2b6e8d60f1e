#pragma once

#include <vesk_plugin/toolkit/XmlComponentFactory.h>

namespace vesk
{
/** Registers a component type while the program or plug-in loads: a static object in the type's
    own source file. The file must belong to a library made with sonaplex_add_ui_library (see
    cmake/SonaplexUiLibraries.cmake), which links every file, so the registration is never
    dropped by the linker even though nothing references the file. */
class XmlComponentRegistration
{
public:
    /** Registers the factory under the type name. */
    XmlComponentRegistration (const juce::String& typeName, XmlComponentFactory factory)
    {
        registerXmlComponentType (typeName, std::move (factory));
    }
};
} // namespace vesk

/** Registers ControlClass, constructed from a vesk::ObjConfig&, under the type name; write it once
    at namespace scope in ControlClass's .cpp. */
#define VESK_REGISTER_XML_COMPONENT(ControlClass, typeName)                                                              \
    static const ::vesk::XmlComponentRegistration JUCE_JOIN_MACRO (xmlComponentRegistration, __LINE__)                   \
    {                                                                                                                    \
        typeName, [] (::vesk::ObjConfig& config) -> ::vesk::XmlComponentInterface* { return new ControlClass (config); } \
    }
