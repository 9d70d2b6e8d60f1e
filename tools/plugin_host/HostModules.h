#pragma once

// The plug-in's modules reached straight through their entry points, as a host's own loader does:
// for the modes that make instances on threads of their own (JUCE's hosting makes every instance
// on its message thread, and its LV2 hosting shares lilv's world, which is not for two threads).

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <memory>
#include <string>
#include <utility>

namespace sonaplex::host
{
/** The VST3 module, through GetPluginFactory. Each call asks for the factory and releases it, as a
    host that scans or loads does; the module stays loaded while this lives. */
class Vst3Module
{
public:
    /** The module of the bundle (the one JUCE's hosting loaded, when it did: the same, entered once). */
    static std::unique_ptr<Vst3Module> open (const juce::File& bundle, juce::String& error);
    ~Vst3Module();

    /** Asks for the factory, makes a component and releases the factory: the component is the
        caller's to release. Null, and the error, when none is made. */
    Steinberg::FUnknown* makeComponentToKeep (juce::String& error) const;

    /** Asks for the factory, makes a component or a controller, and frees both. */
    juce::String makeComponent() const;
    juce::String makeController() const;

    /** Asks for the factory and releases it. */
    juce::String askForTheFactory() const;

    /** Asks for the factory, gives it a host context of the test's own and releases it. */
    juce::String giveAHostContext() const;

private:
    using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*) ();

    Steinberg::FUnknown* make (const Steinberg::TUID cid, const Steinberg::TUID iid, Steinberg::IPluginFactory*& factory, juce::String& error) const;
    juce::String makeAndFree (const Steinberg::TUID cid, const Steinberg::TUID iid) const;

    Vst3Module() = default;

    void* handle = nullptr;
    GetFactory getFactory = nullptr;
    Steinberg::TUID componentCid{};
    Steinberg::TUID controllerCid{};
};

/** The LV2 module, through lv2_descriptor and lv2ui_descriptor, with the features JUCE's LV2
    client asks for: a map of URIs (one for the process, locked), a bounded block length and the
    options; for a user interface the instance, the parent window and the map. */
class Lv2Module
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;

    /** The module of the bundle with the plug-in of the URI. */
    static std::unique_ptr<Lv2Module> open (const juce::File& bundle, const juce::String& uri, juce::String& error);
    ~Lv2Module();

    /** Asks the module for its descriptors again, as a host's scan does: the same ones. */
    juce::String askForDescriptors() const;

    LV2_Handle instantiate() const;
    void cleanup (LV2_Handle instance) const;
    juce::String makeAndFreeInstance() const;

    /** Makes a user interface of the instance in the parent window (an X window), gives it one
        idle call and frees it. */
    juce::String makeAndFreeUi (LV2_Handle instance, void* parentWindow) const;

    /** The plug-in's own state as its state interface saves it (the text it stores). */
    std::string save (LV2_Handle instance) const;

    /** Restores what save gave, as a host restoring a session does. */
    void restore (LV2_Handle instance, const std::string& saved) const;

private:
    Lv2Module (const juce::File& bundle, const juce::String& uri);

    /** The plug-in's descriptor and the user interface's, or nulls. */
    std::pair<const LV2_Descriptor*, const LV2UI_Descriptor*> findDescriptors() const;

    static LV2_URID map (const char* text);

    const std::string bundlePath;
    const std::string uri;
    LV2_URID_Map mapFeature{nullptr, [] (LV2_URID_Map_Handle, const char* text)
                            { return map (text); }};
    void* handle = nullptr;
    LV2_Descriptor_Function entry = nullptr;
    LV2UI_DescriptorFunction uiEntry = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    const LV2_State_Interface* state = nullptr;
};
} // namespace sonaplex::host
