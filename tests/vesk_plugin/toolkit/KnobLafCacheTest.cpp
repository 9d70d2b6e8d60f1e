#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/KnobLaf.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    juce::Image paintAt (Knob& knob, double value)
    {
        knob.setValue (value, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff2e2d2c));
        knob.paintEntireComponent (g, true);
        return image;
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        int different = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                different += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return different;
    }

    void setUp (Knob& knob, int size, const std::function<void (Knob::Style&)>& change)
    {
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (0.0, 1.0);
        Knob::Style style;

        if (change)
            change (style);

        knob.setStyle (style);
        knob.setSize (size, size);
    }
} // namespace

// What a knob keeps between paints (its geometry, the blurred shading, the tick and track paths)
// must draw exactly what a knob painting for the first time draws, also after its size, style or
// range changed.
TEST (KnobLafCacheTest, ARepaintDrawsExactlyWhatAFirstPaintDraws)
{
    const struct
    {
        const char* name;
        std::function<void (Knob::Style&)> change;
    } styles[] = {
        {"soft", {}},
        {"hard", [] (Knob::Style& s)
         { s.softShading = false; }},
        {"knurled without arc", [] (Knob::Style& s)
         {
             s.knurled = true;
             s.showValueArc = false;
         }},
    };

    Knob reused;
    setUp (reused, 48, {});

    for (const auto& style : styles)
        for (const auto size : {60, 61})
        {
            setUp (reused, size, style.change);
            paintAt (reused, 0.9);
            paintAt (reused, 0.1);

            for (const auto value : {0.0, 0.37, 1.0})
            {
                Knob fresh;
                setUp (fresh, size, style.change);
                EXPECT_EQ (countDifferentPixels (paintAt (reused, value), paintAt (fresh, value)), 0) << style.name << " " << size << " " << value;
            }
        }

    // A new rotary range moves the ticks and the track.
    Knob fresh;
    setUp (fresh, 61, styles[2].change);
    reused.setRotaryParameters (0.5f, 5.0f, true);
    fresh.setRotaryParameters (0.5f, 5.0f, true);
    EXPECT_EQ (countDifferentPixels (paintAt (reused, 0.4), paintAt (fresh, 0.4)), 0);
    // One geometry per size and style painted; a new range only redraws what depends on it.
    EXPECT_EQ (reused.getKnobLaf().getNumGeometryBuilds(), 6);
}

// The track's outline is kept per stroke width: a knob painted enabled and then disabled draws
// the thin grey outline a knob disabled from the start draws, and back.
TEST (KnobLafCacheTest, TheOutlineFollowsEnablement)
{
    Knob reused;
    setUp (reused, 60, {});
    paintAt (reused, 0.5);

    for (const auto enabled : {false, true, false})
    {
        reused.setEnabled (enabled);
        Knob fresh;
        setUp (fresh, 60, {});
        fresh.setEnabled (enabled);
        EXPECT_EQ (countDifferentPixels (paintAt (reused, 0.5), paintAt (fresh, 0.5)), 0) << enabled;
    }
}
} // namespace vesk::test
