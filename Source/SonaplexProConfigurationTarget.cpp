#include "SonaplexProConfigurationTarget.h"

#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>

namespace
{
constexpr int numVoices = 4;

// Presets saved before a property existed, or with a voice that never had a library, read
// back empty; the engine and the panels need a value in each.
void complete (juce::ValueTree node, const juce::String& property, const juce::var& value)
{
    if (node.isValid() && node.getProperty (property).toString().isEmpty())
        node.setProperty (property, value, nullptr);
}

juce::ValueTree findNode (const juce::ValueTree& customData, const juce::String& type)
{
    return customData.getChildWithName (type);
}
} // namespace

SonaplexProConfigurationTarget::SonaplexProConfigurationTarget (vesk::MessageRouter& router, vesk::Store* store, vesk::ConfigurationTargetList* targetList)
    : vesk::PluginPresetConfigurationTarget (router, store, targetList)
{
}

SonaplexProConfigurationTarget::~SonaplexProConfigurationTarget() = default;

juce::Result SonaplexProConfigurationTarget::setDataInPlugin (const juce::ValueTree& data)
{
    completeCustomPresetData (data);
    return vesk::PluginPresetConfigurationTarget::setDataInPlugin (data);
}

void SonaplexProConfigurationTarget::completeCustomPresetData (juce::ValueTree state)
{
    const auto customData = state.getChildWithName ("other").getChildWithName ("customPresetData");

    if (!customData.isValid())
        return;

    for (int voice = 0; voice < numVoices; ++voice)
    {
        const auto controls = findNode (customData, kVoiceControlsTreeType + juce::String (voice));
        complete (controls, kVoiceControlPropertyIds[0], 0);
        complete (controls, kVoiceControlPropertyIds[1], true);

        // pCURRENT_SAMPLERATE (member 5) is the engine's to fill in.
        const auto library = findNode (customData, kLibraryDataTreeType + juce::String (voice));
        complete (library, kLibraryPropertyIds[0], kNoFileLoadedText);
        complete (library, kLibraryPropertyIds[1], kNoDatabaseLoadedText);
        complete (library, kLibraryPropertyIds[2], kNoFileLoadedText);
        complete (library, kLibraryPropertyIds[3], kNoDatabaseLoadedText);
        complete (library, kLibraryPropertyIds[4], 0);
        complete (library, kLibraryPropertyIds[6], false);
        // Present, if empty, from the restore on: the plug-in's keeping of a library that loads
        // then changes a value the audio thread's copy already has, rather than the copy's shape.
        complete (library, kLibraryPropertyIds[7], juce::String());
    }

    complete (findNode (customData, kVisualiserVisibilityTreeType), kVisualiserPropertyIds[0], false);
    complete (findNode (customData, kActiveVoiceIndexTreeType), kActiveVoicePropertyIds[0], 0);

    // Only the compressor's on/off switch defaults to on.
    const auto switches = findNode (customData, kNonAutomatableParamTreeType);

    for (const auto& property : kNonAutomatablePropertyIds)
        complete (switches, property, property == "ON_OFF" ? 1 : 0);
}
