#pragma once

#include "TransientEngineLAF.h"

#include <CommonSource/Audio/VoiceAudioControlsPaths.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

#include <memory>

namespace vesk
{
class UiDefinition;
}

class UsageAnalytics;

/** A voice's "Transient Controls" tab: the switch of the voice's transient engine (the
    voice-controls property "p_TRANSIENT_ENGINE_IS_ON") on the tab's background. Message thread. */
class TransientEngineControlsUI : public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::Slider::Listener,
                                  public sonaplex::audio::VoiceAudioControlsPaths::UiThreadListener
{
public:
    /** The tab of voice (0..3); config supplies the store, definition (not owned, the audio
        controls view's) the attributes its controls bind. */
    TransientEngineControlsUI (const vesk::ObjConfig& config, vesk::UiDefinition* definition, int voiceIndex);
    ~TransientEngineControlsUI() override;

    /** Shows the stored switch state (a missing one reads off); writes nothing. */
    void voiceAudioControlsReloaded();

    void voiceTreeReplaced() override { voiceAudioControlsReloaded(); }
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The engine's switch. */
    juce::ToggleButton& getTransientSwitch() noexcept { return transientSwitch; }
    /** The watched voice-controls node. */
    juce::ValueTree getVoiceControlsNode() const { return voiceAudioControlsPaths->getNode(); }

private:
    const int voiceIndex;
    vesk::UiDefinition* definition;
    juce::Image backgroundImage;
    UsageAnalytics* analytics;
    std::unique_ptr<TransientEngineLAF> lookAndFeel;
    juce::ToggleButton transientSwitch;
    std::unique_ptr<sonaplex::audio::VoiceAudioControlsPaths> voiceAudioControlsPaths;

    JUCE_DECLARE_NON_COPYABLE (TransientEngineControlsUI)
};
