#pragma once

#include <vesk_plugin/common/TolvaneProcessor.h>

class SonaplexProConfigurationTarget;

/** The plug-in's processor: a stereo "Input" bus re-voiced onto a stereo "Output" bus, on the
    framework's processor with the plug-in's definition, engine and preset target. */
class Vesk_templateAudioProcessor final : public vesk::TolvaneProcessor
{
public:
    /** Builds the base with the definition and engine, then the preset target (kept with the
        instance), and loads the "default" preset when there is one; then opens the instance to
        the message thread. On the thread the host chooses. */
    Vesk_templateAudioProcessor();

    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    /** Makes the plug-in's editor for a processor. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (Vesk_templateAudioProcessor&);

    /** Installs the editor's maker. The editor's library does this while the program starts, so
        that this library needs none of the user interface. */
    static void setEditorFactory (EditorFactory factory) noexcept;

    bool hasEditor() const override { return true; }
    /** A new editor, remembered as the current one (the host owns it); null only in a program
        built without the editor. Message thread. */
    juce::AudioProcessorEditor* createEditor() override;

    /** The editor made last, or null once the host has closed it. */
    juce::AudioProcessorEditor* getPluginEditor() const override { return editor.getComponent(); }
    /** The same as getPluginEditor. */
    juce::AudioProcessorEditor* getEditor() const { return getPluginEditor(); }

    /** The base's restore, then the engine's stateRestored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The one program, "Default", which LV2 hosts list as the plug-in's preset. */
    const juce::String getProgramName (int index) override;
    /** Program 0 brings back the state the instance opened with (the "default" preset when there
        was one, else every value at its default), restored as a host restores a state. Any thread. */
    void setCurrentProgram (int index) override;

    /** The plug-in's preset target (the instance's: it lives as long as the processor). */
    SonaplexProConfigurationTarget& getPresetTarget() noexcept { return *presetTarget; }

private:
    SonaplexProConfigurationTarget* presetTarget = nullptr;
    // The state chunk at the end of construction, what program 0 restores.
    juce::MemoryBlock openingState;
    // Cleared by JUCE when the host deletes the editor, so it never names a closed one.
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vesk_templateAudioProcessor)
};
