/*
 * Paints a modulation ring for different source names and counts its pixels, then checks which
 * part of the ring answers to the mouse. The painting helper builds a fresh knob and ring each
 * time, so no result depends on an earlier one.
 */
#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/Knob.h>
#include <vesk_plugin/toolkit/SliderModulationRing.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    struct Counts
    {
        int painted = 0, coloured = 0;
    };

    Counts paintRing (const juce::String& source)
    {
        Knob knob;
        knob.setRange (0.0, 1.0);
        // The knob's value and the ring's are kept well apart, 0.25 against 0.9, so there is a
        // modulation to show.
        knob.setValue (0.25, juce::dontSendNotification);
        SliderModulationRing ring (&knob);
        ring.setRange (0.0, 1.0);
        ring.setValue (0.9, juce::dontSendNotification);
        ring.sourceName = source;
        ring.setSize (60, 60);
        const auto image = paintToImage (ring);

        Counts counts;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                counts.painted += p.getAlpha() > 0 ? 1 : 0;
                // Greys have no saturation, so this counts only pixels with a visible hue. Each of
                // them is also in the painted count.
                counts.coloured += p.getAlpha() > 0 && p.getSaturation() > 0.3f ? 1 : 0;
            }
        return counts;
    }
} // namespace

TEST (LafModulationRingATest, DrawsNothingWithoutASourceAndOnlyGreyWithClear)
{
    const auto none = paintRing ({});
    EXPECT_EQ (none.painted, 0);

    const auto clear = paintRing ("CLEAR");
    EXPECT_GT (clear.painted, 100);
    EXPECT_EQ (clear.coloured, 0);

    const auto source = paintRing ("LFO1");
    EXPECT_GT (source.coloured, 20) << "the source's colour shows the modulation";
}

TEST (LafModulationRingATest, OnlyItsSideStripTakesTheMouse)
{
    // Hit testing works without a slider attached.
    SliderModulationRing ring (nullptr);
    ring.setSize (80, 80);

    // On a ring 80 wide, mode 1 takes the left strip, x below 20, and mode 0 a strip on the right,
    // which includes 70 but not 60.
    const struct
    {
        int mode, x;
        bool hit;
    } cases[] = {{1, 5, true}, {1, 19, true}, {1, 20, false}, {1, 70, false}, {0, 70, true}, {0, 60, false}, {0, 5, false}};

    for (const auto& c : cases)
    {
        ring.ringMode = c.mode;
        EXPECT_EQ (ring.hitTest (c.x, 40), c.hit) << "mode " << c.mode << " x " << c.x;
    }
}
} // namespace vesk::test
