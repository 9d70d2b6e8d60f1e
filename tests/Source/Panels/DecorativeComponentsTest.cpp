/*
 * Paints small decorative components and button looks into images and judges them by pixels. Most
 * checks use tolerances or comparisons between two pixels, so they test the shape and direction of
 * a drawing and not its exact shades. The switch tests share a helper that paints once in its
 * constructor, and the hover test calls the look's drawing method directly.
 */
#include "PanelsTestSupport.h"

#include <Source/Panels/BackgroundArea.h>
#include <Source/Panels/Overlay.h>
#include <Source/Panels/SwitchLookAndFeel.h>
#include <Source/Panels/TopPanel.h>
#include <Source/Panels/TransientEngineLAF.h>

#include <gtest/gtest.h>

using namespace sonaplex::test;

namespace
{
bool isKnobFace (juce::Colour c)
{
    // Each channel may be up to 9 away from 0x424c57, and the pixel must be opaque.
    return std::abs (c.getRed() - 0x42) < 10 && std::abs (c.getGreen() - 0x4c) < 10 && std::abs (c.getBlue() - 0x57) < 10 && c.getAlpha() == 255;
}
bool isTrack (juce::Colour c)
{
    // A knob face has red of at least 0x39, so no pixel can pass as both knob and track.
    return c.getAlpha() > 100 && c.getRed() < 0x30;
}

struct Switch
{
    explicit Switch (bool on)
    {
        button.setLookAndFeel (&lookAndFeel);
        // Sets the state without telling listeners; the image below is taken once, so later
        // changes to the button would not show in it.
        button.setToggleState (on, juce::dontSendNotification);
        button.setBounds (0, 0, 50, 100);
        image = paintToImage (button);
    }

    ~Switch() { button.setLookAndFeel (nullptr); }

    // Declared before the button so that it outlives it.
    SwitchLookAndFeel lookAndFeel;
    juce::ToggleButton button;
    juce::Image image;
};
} // namespace

TEST (SwitchLookAndFeelTest, KnobSitsAtTheTopOfTheTrackWhenOnAndAtTheBottomWhenOff)
{
    const Switch on (true), off (false);

    // Knob 20 x 20 at (15, 22) when on, at (15, 81) when off; its middle is the blue-grey face.
    EXPECT_TRUE (isKnobFace (on.image.getPixelAt (25, 32))) << on.image.getPixelAt (25, 32).toString();
    EXPECT_FALSE (isKnobFace (on.image.getPixelAt (25, 91)));
    EXPECT_TRUE (isKnobFace (off.image.getPixelAt (25, 91))) << off.image.getPixelAt (25, 91).toString();
    EXPECT_FALSE (isKnobFace (off.image.getPixelAt (25, 32)));

    // The track (15, 24, 20, 76): dark inside, nothing beside it.
    EXPECT_TRUE (isTrack (on.image.getPixelAt (25, 60))) << on.image.getPixelAt (25, 60).toString();
    EXPECT_TRUE (isTrack (off.image.getPixelAt (25, 50)));
    // The track covers x 15 to 35, so columns 10 and 38 lie just outside it on either side.
    EXPECT_EQ (on.image.getPixelAt (10, 60).getAlpha(), 0);
    EXPECT_EQ (on.image.getPixelAt (38, 60).getAlpha(), 0);
}

TEST (TopPanelTest, TitleKeepsItsOffsetsAtAnySize)
{
    // A usual size, a larger one, and one narrower than the title, whose width must stay above 432
    // even in 300 pixels.
    for (const auto& size : {juce::Point<int> (720, 75), juce::Point<int> (1080, 120), juce::Point<int> (300, 50)})
    {
        TopPanel panel;
        panel.setSize (size.x, size.y);
        const auto image = paintToImage (panel);
        const auto title = TopPanel::getTitleArea (size.y);
        EXPECT_FLOAT_EQ (title.getX(), 20.0f);
        EXPECT_FLOAT_EQ (title.getY(), 20.0f);
        EXPECT_FLOAT_EQ (title.getHeight(), (float) size.y * 0.5f);
        EXPECT_GT (title.getWidth(), 432.0f);

        // Yellow only inside the title's area; the header's grey top line and black bottom line.
        int yellowInside = 0, yellowOutside = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                (title.contains ((float) x + 0.5f, (float) y + 0.5f) ? yellowInside : yellowOutside) += isYellow (image.getPixelAt (x, y)) ? 1 : 0;

        EXPECT_GT (yellowInside, 0) << size.toString();
        EXPECT_EQ (yellowOutside, 0) << size.toString();
        EXPECT_EQ (image.getPixelAt (size.x - 5, size.y - 1).getAlpha(), 255);
        EXPECT_LT (image.getPixelAt (size.x - 5, size.y - 1).getBrightness(), 0.05f);
        // The top line must be brighter than the ground a quarter of the way down.
        EXPECT_GT (image.getPixelAt (size.x - 5, 0).getBrightness(), image.getPixelAt (size.x - 5, size.y / 4).getBrightness());
    }
}

TEST (OverlayTest, DarkensTowardsTheBottom)
{
    Overlay overlay;
    overlay.setSize (360, 200);
    const auto image = paintToImage (overlay);
    EXPECT_LT (image.getPixelAt (100, 0).getAlpha(), 5);
    // 196 of 255 is about 77 percent opaque, so the overlay does not fully hide what is beneath it
    // even at the bottom.
    EXPECT_NEAR (image.getPixelAt (100, 199).getAlpha(), 196, 4);
    EXPECT_LT (image.getPixelAt (100, 50).getAlpha(), image.getPixelAt (100, 150).getAlpha());
    EXPECT_LT (image.getPixelAt (100, 199).getRed(), 8);

    BackgroundArea filler;
    filler.setSize (20, 10);
    EXPECT_EQ (paintToImage (filler).getPixelAt (10, 5), juce::Colours::black);
}

TEST (TransientEngineLAFTest, HighlightsOnlyTheSwitchedOffEngineOnHover)
{
    TransientEngineLAF lookAndFeel;
    juce::ToggleButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 24, 24);

    // Passing hover as an argument avoids the need for a real mouse. Each call draws on a fresh
    // transparent image, so nothing from the call before shows through.
    const auto draw = [&] (bool on, bool hover)
    {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (image);
        lookAndFeel.drawToggleButton (g, button, hover, false);
        return image.getPixelAt (3, 12);
    };

    EXPECT_NE (draw (false, true), draw (false, false));
    // With the engine on, hovering must leave the sampled pixel unchanged.
    EXPECT_EQ (draw (true, true), draw (true, false));
    button.setLookAndFeel (nullptr);
}
