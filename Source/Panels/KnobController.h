#pragma once

#include "PanelSupport.h"
#include "RadioButton.h"
#include "TessivRotaryEncoder.h"

#include <CommonSource/Audio/VoiceAudioControlsPaths.h>

#include <memory>

class UsageAnalytics;

/** A voice's "Voice Controls" tab: the response selector (the voice-controls property
    "pRESPONSE_TIME", 0 "Slow", 1 "Medium", 2 "Fast") and the voice's playback-speed and volume
    encoders. Message thread. */
class KnobController : public juce::Component,
                       public juce::Button::Listener,
                       public sonaplex::audio::VoiceAudioControlsPaths::UiThreadListener,
                       public juce::Slider::Listener
{
public:
    /** The tab of voice (0..3) on the audio controls view's construction context. */
    KnobController (const vesk::ObjConfig& config, int voiceIndex);
    ~KnobController() override;

    /** Shows the stored response (the nearest choice for a value outside 0..2 or no number);
        writes nothing. */
    void voiceAudioControlsReloaded();

    /** The response index the store stands for: a number truncated and limited to 0..2, 0 for
        anything else. */
    static int responseIndexOf (const juce::var& stored);

    void voiceTreeReplaced() override { voiceAudioControlsReloaded(); }
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider* slider) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The response selector. */
    RadioButton& getResponseSelector() noexcept { return responseSelector; }
    /** The playback-speed encoder. */
    TessivRotaryEncoder& getPlaybackSpeedKnob() noexcept { return *playbackSpeedKnob; }
    /** The volume encoder. */
    TessivRotaryEncoder& getVolumeKnob() noexcept { return *volumeKnob; }
    /** The watched voice-controls node. */
    juce::ValueTree getVoiceControlsNode() const { return voiceAudioControlsPaths->getNode(); }

private:
    /** Everything paint() draws: the same at one size. */
    void paintBackground (juce::Graphics& g);

    CoveringPaintCache paintCache;
    void writeResponse (int index);

    const juce::StringArray encoderNames{"PlaybackSpeed", "Volume"};
    RadioButton responseSelector;
    const int voiceIndex;
    UsageAnalytics* analytics;
    std::unique_ptr<sonaplex::audio::VoiceAudioControlsPaths> voiceAudioControlsPaths;
    StretchedImage backgroundImage;
    std::unique_ptr<TessivRotaryEncoder> playbackSpeedKnob, volumeKnob;
    juce::Label playbackSpeedLabel{{}, "Playback Speed"}, volumeLabel{{}, "Volume"}, responseLabel{{}, "Response"};

    JUCE_DECLARE_NON_COPYABLE (KnobController)
};
