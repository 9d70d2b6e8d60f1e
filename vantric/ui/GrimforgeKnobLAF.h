#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantric
{
/** Draws a GrimforgeKnob's dial: track, value arc, variation arc and pointer as ring segments.
    Its settings are public for the knob's owners. Message thread only. */
class GrimforgeKnobLAF : public juce::LookAndFeel_V3,
                         public juce::DeletedAtShutdown
{
public:
    /** A look-and-feel drawing the value arc in valueColour and the variation arc in variationColour. */
    GrimforgeKnobLAF (juce::Colour valueColour, juce::Colour variationColour);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion, float startAngle, float endAngle, juce::Slider& slider) override;

    /** The caption and value text colour of an enabled knob. */
    juce::Colour getEnabledColour() const noexcept { return enabledCaptionColour; }
    /** The caption and value text colour of a disabled knob. */
    juce::Colour getDisabledColour() const noexcept { return disabledCaptionColour; }

    /** The angle on each side of the value that the variation arc covers, in radians, for the
        slider's rotary start angle and an amount. */
    static float getVariationHalfAngle (float startAngle, float amount) noexcept;

    bool pointerShown = true;
    float knobScale = 0.8f;
    float variationAmount = 0.0f;
    float pointerHalfWidth = 0.03f;
    float disabledFade = 0.01f;
    juce::Colour enabledCaptionColour{0xffa0a0a0};
    juce::Colour valueColour;
    juce::Colour variationColour;
    juce::Colour disabledTrackColour{0xff808080};
    juce::Colour disabledValueColour{0xff808080};
    juce::Colour disabledCaptionColour{0xffa0a0a0};

private:
    JUCE_DECLARE_NON_COPYABLE (GrimforgeKnobLAF)
};
} // namespace vantric
