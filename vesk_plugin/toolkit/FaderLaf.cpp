/*
 * Draws a fader from parts kept between paints, which drawLinearSlider() checks in a fixed order.
 * New bounds rebuild the slot, the scale and the cap's size; a new proportion then rebuilds the
 * cap and level; a new colour or cap position then rebuilds the cap's gradient. Each step reads
 * what the one before it stored.
 */
#include "FaderLaf.h"

#include <vesk_plugin/toolkit/Fader.h>
#include <vesk_plugin/ui/ColoursVK.h>

namespace vesk
{
FaderLaf::FaderLaf() = default;
FaderLaf::~FaderLaf() = default;

juce::Label* FaderLaf::createSliderTextBox (juce::Slider& slider)
{
    return framework->createSliderTextBox (slider);
}

void FaderLaf::buildGeometry (juce::Rectangle<int> bounds)
{
    lastBounds = bounds;
    const auto inner = bounds.toFloat().reduced (8.0f, 4.0f);
    ix = inner.getX(), iy = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();
    // The cap takes 30 % of the inner height and its top edge moves over the rest: a height of 108
    // leaves 100 inside, a cap of 30 and a travel of 70.
    capHeight = 0.3f * ih;
    travel = ih - capHeight;

    const auto slotWidth = 0.1f * iw;
    slot = {ix + (iw - slotWidth) / 2.0f, iy, slotWidth, ih};
    slotPath.clear();
    slotPath.addRoundedRectangle (slot, 2.0f);

    // Each tick marks the cap's centre at a tenth of the travel. Cutting to a whole pixel and
    // adding 0.5 centres a 1-pixel line on one pixel row; with y 0 and height 108 the ticks run
    // from 19.5 to 89.5.
    for (int i = 0; i <= 10; ++i)
        scale[i] = (float) (int) (capHeight / 2.0f + iy + travel / 10.0f * (float) i) + 0.5f;

    // Setting the lowest bit makes the count odd and never 0, so the division below holds even for
    // a cap of no height.
    grooves = (int) (0.25f * capHeight) | 1;
    grooveSpacing = 0.8f * capHeight / (float) grooves;
    // Outside 0..1, so the same paint rebuilds the cap and level for the new geometry even when
    // the value is unchanged.
    lastProportion = -1.0f;
}

void FaderLaf::buildValueParts (float proportion)
{
    lastProportion = proportion;
    cap = {ix, iy + travel * (1.0f - proportion), iw, capHeight};

    capPath.clear();
    capPath.addRoundedRectangle (cap, 2.0f);

    level.clear();
    const auto levelArea = slot.withTrimmedTop (slot.getHeight() * (1.0f - proportion));
    if (!levelArea.isEmpty())
        level.addRoundedRectangle (levelArea, 2.0f);
}

void FaderLaf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float, const juce::Slider::SliderStyle, juce::Slider& slider)
{
    auto* fader = dynamic_cast<Fader*> (&slider);

    if (fader == nullptr || height <= 0)
        return;

    // The position grows downwards: a quarter of the way down gives 0.75.
    const auto proportion = juce::jlimit (0.0f, 1.0f, 1.0f - (sliderPos - (float) y) / (float) height);
    const juce::Rectangle<int> bounds (x, y, width, height);

    if (bounds != lastBounds)
        buildGeometry (bounds);

    if (proportion != lastProportion)
        buildValueParts (proportion);

    if (gradientColour != fader->faderColour || capGradient.getNumColours() == 0 || capGradient.point1.y != cap.getY())
    {
        gradientColour = fader->faderColour;
        capGradient = juce::ColourGradient (gradientColour.withMultipliedBrightness (1.15f), 0.0f, cap.getY(), gradientColour.withMultipliedBrightness (0.25f), 0.0f, cap.getBottom(), false);
        capGradient.addColour (0.1, gradientColour.withMultipliedBrightness (0.25f));
        capGradient.addColour (0.9, gradientColour.withMultipliedBrightness (1.15f));
    }

    const auto marker = slider.isDoubleClickReturnEnabled() ? (float) slider.valueToProportionOfLength (slider.getDoubleClickReturnValue()) : 0.0f;

    juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 5, {3, 6}).drawForRectangle (g, cap.getSmallestIntegerContainer());

    // Scale: short ticks at both sides, and a full-width line at the double-click value.
    const auto tickColour = ColoursVK::textDim.withMultipliedAlpha (0.3f);
    const auto tickLength = ((float) width - iw) / 2.0f;
    g.setColour (tickColour);
    for (const auto tickY : scale)
    {
        g.drawLine ((float) x, tickY, (float) x + tickLength, tickY, 1.0f);
        g.drawLine ((float) (x + width) - tickLength, tickY, (float) (x + width), tickY, 1.0f);
    }
    // Placed like the scale's ticks, so the cap's centre meets the line at that value; with no
    // double-click value it marks the bottom of the travel.
    const auto markerY = (float) (int) (travel * (1.0f - marker) + iy + capHeight / 2.0f) + 0.5f;
    g.drawLine ((float) x, markerY, (float) (x + width), markerY, 1.0f);

    g.setColour (juce::Colours::black);
    g.fillPath (slotPath);
    g.setColour (fader->levelColour);
    g.fillPath (level);

    g.setGradientFill (capGradient);
    g.fillPath (capPath);

    const auto groove = cap.reduced (2.0f, 0.0f).withHeight (grooveSpacing / 2.0f);
    // The grooves at opacity 0.2 (a colour replaces the context's opacity, so it goes in the colours).
    for (int i = 0; i < grooves; ++i)
    {
        const auto r = groove.withY (cap.getY() + 0.1f * capHeight + grooveSpacing * (float) i);
        g.setColour (juce::Colours::black.withMultipliedAlpha (0.2f));
        g.fillRect (r);
        g.setColour (juce::Colours::lightgrey.withAlpha (0.6f * 0.2f));
        g.drawLine (r.getX(), r.getBottom(), r.getRight(), r.getBottom(), 1.0f);
    }

    g.setColour (fader->lineColour);
    g.fillRect (groove.withCentre (cap.getCentre()));
}
} // namespace vesk
