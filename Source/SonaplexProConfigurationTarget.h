#pragma once

#include <vesk_plugin/presets/PluginPresetConfigurationTarget.h>

/** The plug-in's preset target: the whole-plug-in target whose set-data operation first gives
    every known property of the custom preset data ("/current/other/customPresetData") that is
    missing or empty its default. Created by the processor after its base. Message thread. */
class SonaplexProConfigurationTarget : public vesk::PluginPresetConfigurationTarget
{
public:
    /** Registers in the processor's target list; call loadDefaultPreset afterwards. */
    SonaplexProConfigurationTarget (vesk::MessageRouter& router, vesk::Store* store, vesk::ConfigurationTargetList* targetList);

    ~SonaplexProConfigurationTarget() override;

    /** Completes the custom preset data of data (in place), then makes it "/current". */
    juce::Result setDataInPlugin (const juce::ValueTree& data) override;

    /** Gives each known custom-data property that is missing or empty its default, in place;
        nodes that are missing stay missing. */
    static void completeCustomPresetData (juce::ValueTree state);
};
