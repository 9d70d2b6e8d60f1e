#pragma once

#include "PanelSupport.h"
#include "TransientEngineLAF.h"

#include <CommonSource/Audio/VoiceAudioControlsPaths.h>
#include <vantric/ui/GrimforgeKnob.h>
#include <vesk_plugin/toolkit/ObjConfig.h>
#include <vesk_plugin/toolkit/ParameterGesture.h>

#include <memory>
#include <set>
#include <vector>

namespace vesk
{
class UiDefinition;
}

class UsageAnalytics;

/** A voice's "Transient Controls" tab: the switch of the voice's transient engine (the
    voice-controls property "p_TRANSIENT_ENGINE_IS_ON") and knobs for the voice's Variation,
    Threshold, Attack, TransMainEngMix ("Main/Trans") and Decay host parameters, disabled while the
    engine is off. A knob's drag reaches the host as one change gesture. Message thread. */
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

    /** Binds the knobs to the voice's attributes, then shows the stored switch state (a missing
        one reads off) and enables the knobs by it. */
    void voiceAudioControlsReloaded();

    /** Connects a knob's slider to an attribute of the definition; its first binding also makes
        it follow the store. */
    void bindKnobToAttribute (juce::Slider& slider, const juce::String& attributeName);

    void voiceTreeReplaced() override { voiceAudioControlsReloaded(); }
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The engine's switch. */
    juce::ToggleButton& getTransientSwitch() noexcept { return transientSwitch; }
    /** Knob i, in the order Variation, Threshold, Attack, Main/Trans, Decay. */
    vantric::GrimforgeKnob& getKnob (int index) { return *knobs[(size_t) index]; }
    /** The number of knobs. */
    int getNumKnobs() const noexcept { return (int) knobs.size(); }
    /** The watched voice-controls node. */
    juce::ValueTree getVoiceControlsNode() const { return voiceAudioControlsPaths->getNode(); }

private:
    /** Everything paint() draws: the same at one size. */
    void paintBackground (juce::Graphics& g);

    CoveringPaintCache paintCache;
    int indexOfKnob (const juce::Slider* slider) const;
    juce::String attributeOf (int index) const;

    const int voiceIndex;
    const juce::StringArray parameterNames{"Variation", "Threshold", "Attack", "TransMainEngMix", "Decay"};
    const juce::StringArray captions{"Variation", "Threshold", "Attack", "Main/Trans", "Decay"};
    vesk::UiDefinition* definition;
    vesk::TolvaneProcessor* const processor;
    vesk::ParameterGesture dragGesture;
    StretchedImage backgroundImage;
    UsageAnalytics* analytics;
    std::unique_ptr<TransientEngineLAF> lookAndFeel;
    std::vector<std::unique_ptr<vantric::GrimforgeKnob>> knobs;
    juce::ToggleButton transientSwitch;
    std::unique_ptr<sonaplex::audio::VoiceAudioControlsPaths> voiceAudioControlsPaths;
    std::set<const juce::Slider*> slidersFollowingStore;

    JUCE_DECLARE_NON_COPYABLE (TransientEngineControlsUI)
};
