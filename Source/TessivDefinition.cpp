#include "TessivDefinition.h"

#include <Source/Constants/ParameterIds.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/ui/UiDefinition.h>

namespace
{
// clang-format off
const std::array<TessivDefinition::ParameterSlot, 50> parameterSlots{{
    { 0, "MasterDryWet", "MasterDryWet", 0.0f, 1.0f, 0.5f, 1.0f },
    { 44, "Compressor_threshold", "Compressor Threshold", -60.0f, 0.0f, 0.0f, 1.0f },
    { 45, "Compressor_ratio", "Compressor Ratio", 1.0f, 100.0f, 2.0f, 0.25f },
    { 46, "Compressor_attack", "Compressor Attack", 0.1f, 1000.0f, 0.5f, 0.12f },
    { 47, "Compressor_release", "Compressor Release", 1.0f, 3000.0f, 1.0f, 0.43f },
    { 48, "Compressor_postgain", "Compressor Post Gain", -12.0f, 12.0f, 0.0f, 1.0f },
    { 49, "Compressor_mix", "Compressor Mix", 0.0f, 100.0f, 100.0f, 1.0f },
    { 1, "MasterVolume", "MasterVolume", 0.0f, 1.0f, 0.5f, 1.0f },
    { 2, "PlaybackSpeed0", "PlaybackSpeed0", 0.0f, 1.0f, 0.5f, 1.0f },
    { 3, "PlaybackSpeed1", "PlaybackSpeed1", 0.0f, 1.0f, 0.5f, 1.0f },
    { 4, "PlaybackSpeed2", "PlaybackSpeed2", 0.0f, 1.0f, 0.5f, 1.0f },
    { 5, "PlaybackSpeed3", "PlaybackSpeed3", 0.0f, 1.0f, 0.5f, 1.0f },
    { 6, "Volume0", "Volume0", 0.0f, 2.0f, 1.0f, 1.0f },
    { 7, "Volume1", "Volume1", 0.0f, 2.0f, 1.0f, 1.0f },
    { 8, "Volume2", "Volume2", 0.0f, 2.0f, 1.0f, 1.0f },
    { 9, "Volume3", "Volume3", 0.0f, 2.0f, 1.0f, 1.0f },
    { 10, "padValueX", "padValueX", 0.0f, 1.0f, 0.5f, 1.0f },
    { 11, "padValueY", "padValueY", 0.0f, 1.0f, 0.5f, 1.0f },
    { 12, "mute_voice_0", "mute_voice_0", 0.0f, 1.0f, 0.0f, 1.0f },
    { 13, "mute_voice_1", "mute_voice_1", 0.0f, 1.0f, 0.0f, 1.0f },
    { 14, "mute_voice_2", "mute_voice_2", 0.0f, 1.0f, 0.0f, 1.0f },
    { 15, "mute_voice_3", "mute_voice_3", 0.0f, 1.0f, 0.0f, 1.0f },
    { 19, "Amplitude", "Amplitude", 0.0f, 1.0f, 0.5f, 1.0f },
    { 17, "Frequency", "Frequency", -1.0f, 1.0f, 0.0f, 1.0f },
    { 18, "Bandwidth", "Bandwidth", 0.0f, 1.0f, 0.5f, 0.5f },
    { 16, "Variation", "Variation", 0.0f, 1.0f, 0.0f, 0.5f },
    { 20, "Sensitivity0", "Sensitivity0", 0.0f, 1.0f, 0.5f, 1.0f },
    { 21, "Sensitivity1", "Sensitivity1", 0.0f, 1.0f, 0.5f, 1.0f },
    { 22, "Sensitivity2", "Sensitivity2", 0.0f, 1.0f, 0.5f, 1.0f },
    { 23, "Sensitivity3", "Sensitivity3", 0.0f, 1.0f, 0.5f, 1.0f },
    { 24, "Variation0", "Variation0", 0.0f, 1.0f, 0.5f, 0.5f },
    { 25, "Variation1", "Variation1", 0.0f, 1.0f, 0.5f, 0.5f },
    { 26, "Variation2", "Variation2", 0.0f, 1.0f, 0.5f, 0.5f },
    { 27, "Variation3", "Variation3", 0.0f, 1.0f, 0.5f, 0.5f },
    { 32, "Attack0", "Attack0", 0.0f, 1.0f, 0.1f, 1.0f },
    { 33, "Attack1", "Attack1", 0.0f, 1.0f, 0.1f, 1.0f },
    { 34, "Attack2", "Attack2", 0.0f, 1.0f, 0.1f, 1.0f },
    { 35, "Attack3", "Attack3", 0.0f, 1.0f, 0.1f, 1.0f },
    { 36, "Decay0", "Decay0", 0.0f, 1.0f, 1.0f, 1.0f },
    { 37, "Decay1", "Decay1", 0.0f, 1.0f, 1.0f, 1.0f },
    { 38, "Decay2", "Decay2", 0.0f, 1.0f, 1.0f, 1.0f },
    { 39, "Decay3", "Decay3", 0.0f, 1.0f, 1.0f, 1.0f },
    { 40, "TransMainEngMix0", "TransMainEngMix0", 0.0f, 1.0f, 0.0f, 1.0f },
    { 41, "TransMainEngMix1", "TransMainEngMix1", 0.0f, 1.0f, 0.0f, 1.0f },
    { 42, "TransMainEngMix2", "TransMainEngMix2", 0.0f, 1.0f, 0.0f, 1.0f },
    { 43, "TransMainEngMix3", "TransMainEngMix3", 0.0f, 1.0f, 0.0f, 1.0f },
    { 28, "Threshold0", "Threshold0", -35.0f, 0.0f, -5.8f, 5.0f },
    { 29, "Threshold1", "Threshold1", -35.0f, 0.0f, -5.8f, 5.0f },
    { 30, "Threshold2", "Threshold2", -35.0f, 0.0f, -5.8f, 5.0f },
    { 31, "Threshold3", "Threshold3", -35.0f, 0.0f, -5.8f, 5.0f },
}};
// clang-format on

// Slots 16 to 19 are named by position in the shared dynamic-input list.
int dynamicInputPosition (int index)
{
    switch (index)
    {
        case 19:
            return 0;
        case 17:
            return 1;
        case 18:
            return 2;
        case 16:
            return 3;
        default:
            return -1;
    }
}

struct WindowObject
{
    const char* name;
    const char* type;
    const char* bounds;
    bool hasLegalText;
};

const std::array<WindowObject, 11> windowObjects{{
    {"Preset Save Dialog", "sonaplex_pro_preset_saver", "0, 100, parent.width, parent.height", false},
    {"Main Preset Manager", "sonaplex_pro_configuration_manager_view", "0, 0, parent.width, parent.height", false},
    {"About Window", "sonaplex_pro_about_window", "0, 56, parent.width, 620", true},
    {"Library Loading Dialog", "sonaplex_pro_library_loading_dialog", "0, 100, parent.width, parent.height", false},
    {"Delete Library Dialog", "sonaplex_pro_library_deletion_dialog", "0, 100, parent.width, parent.height", false},
    {"Library Path Changer", "tessiv_library_path_changer", "0, 100, parent.width, parent.height", false},
    {"Single Library Path Changer", "tessiv_single_library_path_changer", "0, 100, parent.width, parent.height", false},
    {"Corpusmaker Missing Dialog", "sonaplex_pro_corpusmaker_missing_window", "0, 100, parent.width, parent.height", false},
    {"Missing Database Window", "sonaplex_pro_missing_database_window", "0, 0, parent.width, parent.height", true},
    {"Version Window", "sonaplex_pro_version_window", "0, 0, parent.width, parent.height", true},
    {"Version Unavailable Window", "sonaplex_pro_version_unavailable_window", "0, 0, parent.width, parent.height", true},
}};
} // namespace

const std::array<TessivDefinition::ParameterSlot, 50>& TessivDefinition::getParameterSlots()
{
    return parameterSlots;
}

juce::String TessivDefinition::getIdentifier (const ParameterSlot& slot)
{
    const auto position = dynamicInputPosition (slot.index);

    if (position < 0)
        return slot.identifier;

    return position < kDynamicInputControlNames.size() ? kDynamicInputControlNames[position] : juce::String();
}

juce::String TessivDefinition::getLegalText()
{
    const juce::String buildDate (__DATE__);

    return "Copyright " + buildDate.getLastCharacters (4) + " Vantric Audio Ltd. All rights reserved.\n"
           + "Vantric Audio Ltd is a company registered in England and Wales, company number 09876543.\n"
           + "Registered office: 12 Harbour Yard, Bristol BS1 5TY, United Kingdom.";
}

void TessivDefinition::initialise (vesk::Store& store)
{
    auto definition = store.getDefinition();

    {
        vesk::UiDefinition topLine (definition, "TOPLINE", "sonaplex_pro_top_bar");
        topLine.setBounds (juce::RelativeRectangle ("5, 2, parent.width - 5, 25"));
    }

    {
        vesk::UiDefinition viewport (definition, "ui_holder_viewport", "ui_holder_viewport");
        viewport.setBounds (juce::RelativeRectangle ("0, 25, parent.width, parent.height"));

        for (const auto& slot : parameterSlots)
            viewport.bindToParameter (slot.index, getIdentifier (slot), slot.name, slot.minimum, slot.maximum, slot.defaultValue, slot.skew);
    }

    const auto legalText = getLegalText();

    for (const auto& window : windowObjects)
    {
        // The first three take their bounds afterwards, the others with the object itself.
        const auto takesBoundsLater = &window < windowObjects.data() + 3;
        auto object = takesBoundsLater ? std::make_unique<vesk::UiDefinition> (definition, window.name, window.type)
                                       : std::make_unique<vesk::UiDefinition> (definition, window.name, window.type, window.bounds);

        if (takesBoundsLater)
            object->setBounds (juce::RelativeRectangle (window.bounds));

        if (window.hasLegalText)
            object->getGuiNode().setProperty ("text", legalText, nullptr);

        object->hide();
    }
}
