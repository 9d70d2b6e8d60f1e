#pragma once

#include <vesk_plugin/common/TolvanePluginEditor.h>

class Vesk_templateAudioProcessor;

/** The plug-in's editor window: the framework's editor base on the plug-in's definition (the top
    bar and the main view), 720 x 625, or 1080 x 625 while the dynamic-input panel is open.
    Message thread. */
class Vesk_templateAudioProcessorEditor : public vesk::TolvanePluginEditor
{
public:
    /** The width without the dynamic-input panel. */
    static constexpr int standardWidth = 720;
    /** The width with the dynamic-input panel open. */
    static constexpr int widthWithDynamicInput = 1080;
    /** The height at either width. */
    static constexpr int editorHeight = 625;

    /** Builds the interface, then takes 720 x 625, or the width the stored state asks for, and
        asks the engine for missing audio files found while no editor was open. */
    explicit Vesk_templateAudioProcessorEditor (Vesk_templateAudioProcessor& processor);
    ~Vesk_templateAudioProcessorEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vesk_templateAudioProcessorEditor)
};
