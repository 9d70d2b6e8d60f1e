#pragma once

#include <vantric/ui/GrimforgeKnobLAF.h>
#include <vantric/ui/GrimforgeSlider.h>
#include <vantric/ui/ModulationAmountComp.h>

#include <memory>
#include <vector>

namespace vantric
{
/** The maker's composite rotary control: an optional caption, a rotary slider drawn by its own
    GrimforgeKnobLAF, an editable value label with two decimals and, when asked for, a variation
    range set with Alt-drags or the rim handle. Owners bind, range and listen to the inner slider;
    the knob itself reports value changes to nobody. Message thread only. */
class GrimforgeKnob : public juce::Slider::Listener,
                      public juce::Component,
                      public ModulationAmountComp::Listener,
                      public juce::Label::Listener,
                      public GrimforgeSlider::Listener
{
public:
    /** Told of the knob's variation amount (no part of the system registers). */
    class AmountListener
    {
    public:
        virtual void knobAmountChanged (GrimforgeKnob* source, float amount) = 0;

    protected:
        ~AmountListener() = default;
    };

    /** layoutStyle 0 or 1 (4 when the caption is hidden) places the parts; other styles place nothing. */
    GrimforgeKnob (juce::Colour valueColour, bool variationEnabled, int layoutStyle, bool captionShown, const juce::String& caption, juce::Colour variationColour);
    ~GrimforgeKnob() override;

    /** Shows the value on the slider and the label, telling no listener. */
    void setValue (float value);
    /** Enables or disables slider and handle and recolours the labels. */
    void setEnabledState (bool shouldBeEnabled);
    /** The last state given to setEnabledState (true after construction). */
    bool getEnabledState() const noexcept { return enabledState; }

    /** The inner slider, for owners to bind, range and listen to. */
    GrimforgeSlider& getSlider() noexcept { return *slider; }
    /** The dial's look-and-feel and its settings. */
    GrimforgeKnobLAF& getLookAndFeelSettings() noexcept { return *lookAndFeel; }
    /** The rim handle that sets the variation amount. */
    ModulationAmountComp& getHandle() noexcept { return handle; }
    /** The value label ("0.00" after construction). */
    juce::Label& getValueLabel() noexcept { return valueLabel; }
    /** The caption label (a child only when the caption is shown). */
    juce::Label& getCaptionLabel() noexcept { return captionLabel; }
    /** Adds a listener to the knob's own amount reports. */
    void addAmountListener (AmountListener* listener);

    bool isVariationEnabled() const noexcept { return variationEnabled; }
    bool isCaptionShown() const noexcept { return captionShown; }
    int getLayoutStyle() const noexcept { return layoutStyle; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* changed) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}
    void amountChanged (ModulationAmountComp* source, float amount) override;
    void labelTextChanged (juce::Label* label) override;
    void altMouseDown (const juce::MouseEvent& e) override;
    void altMouseDrag (const juce::MouseEvent& e) override;

private:
    const int layoutStyle;
    const bool variationEnabled;
    const bool captionShown;
    const float knobSizeFactor = 0.8f;
    const juce::String variationTooltip{"Add variation range using Alt & Click"};
    bool enabledState = true;

    // Declared before the slider: the slider that draws with it goes first.
    std::unique_ptr<GrimforgeKnobLAF> lookAndFeel;
    std::unique_ptr<GrimforgeSlider> slider;
    ModulationAmountComp handle;
    juce::Label valueLabel, captionLabel;
    std::vector<AmountListener*> amountListeners;

    JUCE_DECLARE_NON_COPYABLE (GrimforgeKnob)
};
} // namespace vantric
