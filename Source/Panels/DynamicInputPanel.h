#pragma once

#include "ContinuousButtonLAF.h"
#include "MidiButtonLAF.h"
#include "PanelSupport.h"
#include "SliderLAF.h"

#include <CommonSource/Audio/NonAutomatableParamPaths.h>
#include <CommonSource/Audio/PresetChangedPaths.h>
#include <vesk_plugin/toolkit/ParameterGesture.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <array>
#include <memory>
#include <set>

class UsageAnalytics;

/** The "Dynamic Input" side panel: sliders for the host parameters Amplitude, Frequency,
    Bandwidth and Variation, and the MIDI and Continuous switches kept in the store's
    non-automatable node (MIDI mode disables Frequency and Amplitude). It also answers whether
    the panel is open. A slider's drag reaches the host as one change gesture. Message thread. */
class DynamicInputPanel : public juce::Component,
                          public vesk::XmlComponentInterface,
                          public juce::Slider::Listener,
                          public juce::Button::Listener,
                          public sonaplex::audio::NonAutomatableParamPaths::UiThreadListener,
                          public sonaplex::audio::PresetChangedPaths::UiThreadListener
{
public:
    /** The panel on the main view's construction context, whose definition binds the sliders. */
    explicit DynamicInputPanel (const vesk::ObjConfig& config);
    ~DynamicInputPanel() override;

    juce::Component* getComponent() override { return this; }

    /** Binds the four sliders, then shows the stored switches. */
    void configure() override;

    /** Shows the stored switches (a missing one reads off) and applies the MIDI mode; writes nothing. */
    void presetChanged() override;

    /** The stored open state ("pButtonStateDynamicInputOn"). */
    bool isDynamicInputOpen() const;
    /** Stores the open state. */
    void setDynamicInputOpen (bool open);

    /** Enables the Frequency and Amplitude rows exactly when midi is false and colours their captions. */
    void applyMidiMode (bool midi);

    /** Connects a slider to an attribute of the panel's definition; the first binding of a slider
        also makes it follow the store. */
    void bindSliderToAttribute (juce::Slider& slider, const juce::String& attributeName);

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Row i's slider (0 Amplitude, 1 Frequency, 2 Bandwidth, 3 Variation). */
    juce::Slider& getSlider (int row) { return *sliders[(size_t) row]; }
    /** Row i's caption. */
    juce::Label& getCaption (int row) { return *captions[(size_t) row]; }
    /** The MIDI switch. */
    juce::ToggleButton& getMidiSwitch() noexcept { return *midiSwitch; }
    /** The Continuous switch. */
    juce::ToggleButton& getContinuousSwitch() noexcept { return *continuousSwitch; }

    static constexpr int numRows = 4;

private:
    /** Everything paint() draws: the same at one size. */
    void paintBackground (juce::Graphics& g);

    CoveringPaintCache paintCache;
    int rowOf (const juce::Slider* slider) const;
    juce::ValueTree getNode() const { return nonAutomatableParamPaths->getNode(); }

    juce::StringArray parameterNames;
    juce::Font panelFont;
    const float titleFontHeight = 20.0f, captionFontHeight = 16.0f;
    UsageAnalytics* analytics;
    vesk::ParameterGesture dragGesture;
    std::unique_ptr<SliderLAF> sliderLAF;
    std::unique_ptr<MidiButtonLAF> midiButtonLAF;
    std::unique_ptr<ContinuousButtonLAF> continuousButtonLAF;
    std::unique_ptr<sonaplex::audio::NonAutomatableParamPaths> nonAutomatableParamPaths;
    std::unique_ptr<juce::Label> titleLabel, midiLabel, continuousLabel;
    std::unique_ptr<juce::ToggleButton> midiSwitch, continuousSwitch;
    std::array<std::unique_ptr<juce::Slider>, numRows> sliders;
    std::array<std::unique_ptr<juce::Label>, numRows> captions;
    StretchedImage topStrip, bottomStrip, backgroundImage;
    std::set<const juce::Slider*> slidersFollowingStore;

    JUCE_DECLARE_NON_COPYABLE (DynamicInputPanel)
};
