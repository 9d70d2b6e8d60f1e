#pragma once

#include <vantric/ui/VantricAudioEffectUI.h>

#include <vesk_core/messaging/AutoMessageHandler.h>

#include <array>
#include <map>
#include <memory>

namespace vantric
{
/** The editor panel of the master compressor: two plain vertical sliders, five knobs, three
    toggles and four captions, kept by name and laid out by relative bounds, with a gain-reduction
    meter fed by the "compressorGainAmount" message. Its owner reshapes it after construction
    through the per-index operations, which address controls through controlNameTable.
    Toggles report to the panel's listeners; slider movements go to the slider listener given to
    the constructor. Message thread only. */
class VantricCompressorComponent : public VantricAudioEffectUI,
                                   public juce::Button::Listener,
                                   public juce::Timer
{
public:
    /** Four fractions of the panel's width and height. */
    struct RelativeBounds
    {
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    };

    /** The names through which the owner addresses controls (index 3, "Gain", names none). */
    static const std::array<juce::String, 11> controlNameTable;

    /** Builds every control; sliderListener (not owned, may be null) hears every slider and knob. */
    VantricCompressorComponent (const vesk::ObjConfig& config, juce::Slider::Listener* sliderListener, juce::Colour controlColour);
    ~VantricCompressorComponent() override;

    /** 0 Threshold, 1 Ratio, 2 Attack, 3 Release, 4 Knee, 5 Postgain, 6 Mix; other indices do nothing. */
    void setParameterValue (int index, float value) override;
    /** 0 Autogain, 1 Limiter, 2 Threshold, 3 Ratio, 4 Attack, 5 Release, 6 Knee, 7 Postgain, 8 Mix,
        9 On/Off; other indices do nothing. Toggles change silently. */
    void setParameterState (int index, juce::var value) override;
    /** The last value of "compressorGainAmount". */
    virtual float getGainReduction();

    /** Binds every slider and knob whose key is contained (ignoring case) in a name of controlNames. */
    void configure() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Reports (component ID, 1 or 0) to every listener. */
    void buttonClicked (juce::Button* button) override;
    /** Turns the gain reduction into the meter's height and repaints. */
    void timerCallback() override;

    /** Lends a look-and-feel to every control that is exactly a juce::ToggleButton. */
    void setLookAndFeelForToggles (juce::LookAndFeel* lookAndFeel);
    /** A knob takes the value silently; a plain slider tells its listeners asynchronously. */
    void setControlValue (int index, float value);
    /** Switches off the value pop-up of the control's slider. */
    void disablePopupDisplay (int index);
    /** A knob's caption, a plain slider's " Label" text or a toggle's button text. */
    void setControlLabelText (int index, const juce::String& text);
    /** Stops drawing the gain-reduction meter. */
    void hideGainReductionMeter() noexcept { meterShown = 0.0f; }
    /** Replaces a plain slider by a knob with the same ID, range (step 0.1), value and suffix,
        captioned by its " Label" (which goes) or its ID in upper case. */
    void replaceSliderWithKnob (int index);
    /** Shows and enables, or hides and disables, the control; Knee takes "Hard Label" and
        "Soft Label" with it. */
    void setControlVisible (int index, bool visible);
    /** Stores the control's relative bounds and lays the panel out. */
    void setControlRelativeBounds (int index, float x, float y, float w, float h);

    /** The control stored under a key (null when there is none). */
    juce::Component* getControl (const juce::String& key) const;
    /** The keys of the controls, in map order. */
    juce::StringArray getControlKeys() const;
    /** The relative bounds stored under a key (zeros when there are none). */
    RelativeBounds getRelativeBounds (const juce::String& key) const;
    /** The meter's bar height in pixels, as of the last timer tick. */
    float getMeterHeight() const noexcept { return meterHeight; }
    /** Whether the meter is drawn. */
    bool isMeterShown() const noexcept { return meterShown != 0.0f; }

private:
    struct KnobSettings
    {
        juce::String componentId;
        double minimum, maximum, step, initial;
        juce::String suffix;
    };

    juce::Component* findControl (int index) const;
    GrimforgeKnob& makeKnob (const juce::String& key, const juce::String& caption, const KnobSettings& settings);
    void addKnob (const juce::String& key, const juce::String& caption, const KnobSettings& settings, RelativeBounds bounds);
    void addPlainSlider (const juce::String& key, const juce::String& componentId, double minimum, double maximum, double step, double initial, const juce::String& suffix, RelativeBounds bounds);
    void addToggle (const juce::String& key, const juce::String& name, const juce::String& text, const juce::String& componentId, RelativeBounds bounds);
    void addLabel (const juce::String& key, const juce::String& name, const juce::String& text, float fontHeight, RelativeBounds bounds);
    void store (const juce::String& key, std::unique_ptr<juce::Component> control, RelativeBounds bounds);

    const float plainSliderWidth = 0.06f, plainSliderHeight = 0.875f;
    const float knobWidth = 0.16089386f, knobHeight = 0.45f, labelHeight = 0.078125f;
    const juce::Colour controlColour;
    juce::Slider::Listener* const sliderListener;
    float meterShown = 1.0f;
    float gainReduction = 0.0f;
    float meterHeight = 0.0f;
    float meterRangeDb = 60.0f;

    // The plain sliders' look-and-feels outlive the controls that use them.
    std::vector<std::unique_ptr<juce::LookAndFeel_V3>> sliderLookAndFeels;
    std::map<juce::String, std::unique_ptr<juce::Component>> controls;
    std::map<juce::String, RelativeBounds> relativeBounds;
    std::unique_ptr<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> messageHandler;

    JUCE_DECLARE_NON_COPYABLE (VantricCompressorComponent)
};
} // namespace vantric
