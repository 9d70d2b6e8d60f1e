#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the rotary encoders: a ring of 3/4 inner radius, the value part in yellow, and a soft
    drop shadow of the ring over both. The ring's radius is half the smaller side less 20 pixels
    (37 at 115 pixels); nothing is drawn for a radius of 12 or less. */
class TessivKnobLAF : public juce::LookAndFeel_V3,
                      public juce::DeletedAtShutdown
{
public:
    /** The attribute the encoder is bound to (kept for reference; drawing does not use it). */
    explicit TessivKnobLAF (const juce::String& attributeName);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle, float endAngle, juce::Slider& slider) override;

    /** The attribute given at construction. */
    const juce::String& getAttributeName() const noexcept { return attributeName; }

private:
    /** The ring's shadow as juce::DropShadow draws it, blurred again only when the ring or the
        clip's bounds change. */
    void drawRingShadow (juce::Graphics& g, const juce::Path& track, juce::Rectangle<float> ring, float startAngle, float endAngle);

    const juce::String attributeName;
    juce::DropShadow shadow{juce::Colours::black.withAlpha (0.22f), 2, {3, 3}};

    struct ShadowKey
    {
        juce::Rectangle<float> ring;
        float startAngle = 0.0f, endAngle = 0.0f;
        juce::Rectangle<int> clip;

        bool operator== (const ShadowKey& other) const
        {
            return ring == other.ring && startAngle == other.startAngle && endAngle == other.endAngle && clip == other.clip;
        }
    };

    ShadowKey shadowKey;
    juce::Image shadowImage;
    juce::Point<int> shadowPosition;

    JUCE_DECLARE_NON_COPYABLE (TessivKnobLAF)
};
