#pragma once

#include <vesk_plugin/common/TolvaneProcessor.h>

class SonaplexProConfigurationTarget;

/** The plug-in's processor: a stereo "Input" bus re-voiced onto a stereo "Output" bus, on the
    framework's processor with the plug-in's definition, engine and preset target. */
class Vesk_templateAudioProcessor final : public vesk::TolvaneProcessor
{
public:
    /** Builds the base with the definition and engine, then the preset target, and loads the
        "default" preset when there is one. Message thread. */
    Vesk_templateAudioProcessor();

    /** Deletes the preset target before the base goes. */
    ~Vesk_templateAudioProcessor() override;

    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    /** No editor of its own yet: hosts show their generic controls. */
    bool hasEditor() const override { return false; }
    /** Null (see hasEditor). */
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    /** The base's restore, then the engine's stateRestored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The plug-in's preset target. */
    SonaplexProConfigurationTarget& getPresetTarget() noexcept { return *presetTarget; }

private:
    std::unique_ptr<SonaplexProConfigurationTarget> presetTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vesk_templateAudioProcessor)
};
