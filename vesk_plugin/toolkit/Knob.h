#pragma once

#include <vesk_plugin/toolkit/SliderVK.h>

namespace vesk
{
class KnobLaf;

/** A rotary knob drawn by its own KnobLaf. */
class Knob : public SliderVK
{
public:
    /** The knob's appearance. */
    struct Style
    {
        /** Extra inset, in pixels, of the value arc and the body inside the outer square. */
        float innerInset = 0.0f;
        /** Pointer width in units of size / 30. */
        float pointerWidthFactor = 1.2f;
        /** Value-arc thickness as a fraction of the arc radius. */
        float arcWidth = 0.12f;
        /** Opacity of the spherical shading. */
        float shadingOpacity = 0.5f;
        /** Length of the cast shadow as a fraction of the body radius. */
        float castShadowLength = 0.75f;
        /** A knurled (star) rim. */
        bool knurled = false;
        /** Blurred inner shading, short pointer and lit end dots; off: long pointer and a cached drop shadow. */
        bool softShading = true;
        /** A copy of the knob's rotarySliderFillColourId; the drawing reads the slider's colour. */
        juce::Colour accentColour = juce::Colours::yellow;
        /** The body. */
        juce::Colour bodyColour = juce::Colours::grey.withBrightness (0.2f);
        /** Tick marks and unlit dots. */
        juce::Colour tickColour = juce::Colours::grey;
        /** Draws the value arc around the knob. */
        bool showValueArc = true;
        /** Factor on arcWidth when making room for the arc. */
        float arcScale = 1.2f;

        bool operator== (const Style&) const;
        bool operator!= (const Style& other) const { return !(*this == other); }
    };

    /** A rotary knob with the default style. */
    Knob();
    /** Detaches and deletes its look-and-feel. */
    ~Knob() override;

    /** The appearance the look-and-feel reads. */
    const Style& getStyle() const noexcept { return style; }
    /** Changes the appearance and repaints. */
    void setStyle (const Style& newStyle);

    /** The knob's own look-and-feel. */
    KnobLaf& getKnobLaf() noexcept { return *lookAndFeel; }

private:
    Style style;
    std::unique_ptr<KnobLaf> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (Knob)
};
} // namespace vesk
