#pragma once

#include "TessivKnobLAF.h"

#include <vesk_plugin/toolkit/ParameterGesture.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>

class UsageAnalytics;

/** The editor's rotary knob with a typed readout on it, bound to one attribute of the hosting
    object: turning writes the store (during drags too), a store change moves the knob without
    writing back, and a number typed into the readout sets the knob. A drag reaches the host as
    one change gesture, from mouse down to mouse up. Message thread. */
class TessivRotaryEncoder : public vesk::XmlComponentInterface,
                            public juce::Slider::Listener,
                            public juce::Label::Listener,
                            public juce::Component
{
public:
    /** The readout shows value x displayMultiplier with decimalPlaces digits (0 or less: the
        whole part) and the suffix; interval is the knob's step; voiceIndex (-1 for none) names
        the usage category. */
    TessivRotaryEncoder (const vesk::ObjConfig& config, const juce::String& attributeName, float displayMultiplier, const juce::String& suffix, int decimalPlaces, float interval, int voiceIndex);
    ~TessivRotaryEncoder() override;

    juce::Component* getComponent() override { return this; }

    /** Range, default, skew and the stored value from the attribute (run by the constructor too). */
    void configure() override;

    /** The readout text of a knob value. */
    juce::String getValueText (float value) const;

    /** Shows the current knob value in the readout, without notification. */
    void updateValueLabel();

    /** Follows a store change: the knob moves without notification, the readout is rewritten. */
    void boundValueChanged (const juce::var& storeValue);

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void labelTextChanged (juce::Label* label) override;
    void resized() override;

    /** The knob. */
    juce::Slider& getSlider() noexcept { return slider; }
    /** The readout. */
    juce::Label& getValueLabel() noexcept { return valueLabel; }
    /** The bound attribute. */
    const juce::String& getAttributeName() const noexcept { return attributeName; }

private:
    const juce::String attributeName;
    std::unique_ptr<TessivKnobLAF> lookAndFeel;
    juce::Slider slider;
    juce::Label valueLabel;
    const float displayMultiplier;
    const juce::String suffix;
    const int decimalPlaces;
    const float interval;
    const int voiceIndex;
    UsageAnalytics* analytics;
    vesk::ParameterGesture dragGesture;

    JUCE_DECLARE_NON_COPYABLE (TessivRotaryEncoder)
};
