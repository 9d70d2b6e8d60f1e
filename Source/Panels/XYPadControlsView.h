#pragma once

#include "MuteButtonLAF.h"
#include "XYButtonLAF.h"
#include "XYPad.h"

#include <array>
#include <memory>
#include <vector>

class UsageAnalytics;

/** The upper left of the editor: the XY pad with a voice-select button and a mute toggle per
    voice around it. Voice clicks go to its listeners (the main view); mute toggles write
    "mute_voice_0".."mute_voice_3" and follow them back. Message thread. */
class XYPadControlsView : public juce::Component,
                          public vesk::XmlComponentInterface,
                          public juce::Button::Listener
{
public:
    /** Told when a voice button is clicked. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The voice button of voice (0..3) was clicked. */
        virtual void voiceButtonClicked (XYPadControlsView* view, int voice) = 0;
    };

    /** The view on the hosting object's construction context. */
    explicit XYPadControlsView (const vesk::ObjConfig& config);
    ~XYPadControlsView() override;

    juce::Component* getComponent() override { return this; }

    /** Configures the pad, then shows the stored mute states. */
    void configure() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** Adds a listener unless it is null or already there; listeners are not owned. */
    void addListener (Listener* listener);

    /** The first voice whose button is on; 0 when none is. */
    int getSelectedVoice() const;

    /** Turns every voice button off, then the voice's on, without notification. */
    void setSelectedVoice (int voice);

    /** Sets the voice button's text (the voice's library name) and repaints it. */
    void setVoiceButtonText (int voice, const juce::String& text);

    /** The pad. */
    XYPad& getPad() noexcept { return *xyPad; }
    /** A voice's select button (voice 0..3). */
    juce::ToggleButton& getVoiceButton (int voice) { return voiceButtons[(size_t) voice]; }
    /** A voice's mute toggle (voice 0..3). */
    juce::ToggleButton& getMuteButton (int voice) { return muteButtons[(size_t) voice]; }
    /** The look-and-feel of a voice's select button (voice 0..3). */
    XYButtonLAF& getVoiceButtonLookAndFeel (int voice) { return *voiceButtonLookAndFeels[(size_t) voice]; }

    static constexpr int numVoices = 4;

private:
    void showStoredMute (int voice, const juce::var& value);

    std::unique_ptr<XYPad> xyPad;
    std::array<std::unique_ptr<XYButtonLAF>, numVoices> voiceButtonLookAndFeels;
    std::array<std::unique_ptr<MuteButtonLAF>, numVoices> muteButtonLookAndFeels;
    std::array<juce::ToggleButton, numVoices> voiceButtons;
    std::array<juce::ToggleButton, numVoices> muteButtons;
    const juce::String muteAttributePrefix{"mute_voice_"};
    std::vector<Listener*> listeners;
    UsageAnalytics* analytics;

    JUCE_DECLARE_NON_COPYABLE (XYPadControlsView)
};
