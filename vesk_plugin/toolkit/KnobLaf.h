#pragma once

#include <vesk_plugin/common/LookAndFeelVK.h>
#include <vesk_plugin/toolkit/Knob.h>

#include <array>
#include <vector>

namespace vesk
{
/** Draws a Knob: a shaded body with a cast shadow, a highlight crescent, tick marks and a value
    arc. The geometry is worked out once per size and style and cached, with the soft shading's
    blurred image; with soft shading off, the drop shadow is rendered once per size (at most 40
    kept). Each knob owns one. */
class KnobLaf : public LookAndFeelVK
{
public:
    KnobLaf();
    ~KnobLaf() override;

    /** Draws nothing for a slider that is not a Knob. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The number of drop-shadow images held. */
    int getNumCachedShadows() const noexcept { return (int) shadows.size(); }

    /** How often the geometry was worked out. */
    int getNumGeometryBuilds() const noexcept { return geometryBuilds; }

    /** The most drop-shadow images kept; adding past it drops the oldest five. */
    static constexpr int maxCachedShadows = 40;

private:
    struct Shadow
    {
        int width, height;
        juce::Image image;
    };

    void buildGeometry (float size, const Knob::Style& style);
    const juce::Image& getShadow (int size);
    const juce::Image& getInnerShading (const Knob::Style&);
    void drawInnerShading (juce::Graphics&, const Knob::Style&);
    void buildAngleShapes (float start, float end, const Knob::Style&);
    const juce::Path& getTrackOutline (float thickness, float scale);
    void drawTicks (juce::Graphics&, const Knob::Style&, bool midpoint, float start, float end, float angle, juce::Colour accent);

    // The cache key: geometry depends on the size and on the style both.
    float cachedSize = -1.0f;
    Knob::Style cachedStyle;
    int geometryBuilds = 0;

    float unit = 0.0f, ringWidth = 0.0f, pointerWidth = 0.0f, radius = 0.0f;
    juce::Rectangle<float> outer, arcArea, body;
    juce::Path castShadow, crescent, knurl;
    juce::ColourGradient crescentGradient;
    std::vector<Shadow> shadows;
    juce::Image innerShading;
    bool hasAngleShapes = false;
    float shapesStart = 0.0f, shapesEnd = 0.0f;
    std::array<juce::Path, 21> tickWedges;
    juce::Path track, trackOutline;
    float trackOutlineThickness = -1.0f, trackOutlineScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (KnobLaf)
};
} // namespace vesk
