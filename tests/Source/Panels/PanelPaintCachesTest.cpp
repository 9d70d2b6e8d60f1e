#include <Source/Panels/PanelSupport.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                ADD_FAILURE() << "(" << x << ", " << y << "): " << a.getPixelAt (x, y).toString() << " against " << b.getPixelAt (x, y).toString();
                return false;
            }

    return true;
}

/** Paints the background, then the routine at the offset (through the cache or directly),
    clipped to the routine's 80 x 60 area as a component's paint is clipped to its bounds. */
juce::Image paintOn (juce::Colour background, juce::Point<int> offset, const std::function<void (juce::Graphics&)>& routine, bool clipToArea = true)
{
    juce::Image image (juce::Image::ARGB, 120, 90, true);
    juce::Graphics g (image);
    // A stripe beneath, so the partly covered pixels show what they are blended over; the routine
    // then starts from a fresh state, as a component's paint does.
    g.fillAll (background);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (juce::Colour (0x80ff0000));
        g.fillRect (0, 30, 120, 7);
    }
    g.setOrigin (offset);

    if (clipToArea)
        g.reduceClipRegion (0, 0, 80, 60);

    routine (g);
    return image;
}

// Covering routines: an opaque fill with a grey line; one whose right edge only partly covers its
// column; one drawn in translucent paint, which covers nothing and is drawn each time.
const std::function<void (juce::Graphics&)> routines[] = {
    [] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff203040));
        g.setColour (juce::Colour (0xff404a57));
        g.drawLine (0.0f, 10.5f, 80.0f, 10.5f, 1.0f);
    },
    [] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xff29313b));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 79.6f, 60.0f));
        g.setColour (juce::Colour (0x66ffffff));
        g.fillEllipse (10.0f, 10.0f, 30.0f, 30.0f);
    },
    [] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0x80102030));
        g.fillRect (0, 0, 80, 60);
    },
};
} // namespace

// Through the cache a routine leaves every pixel as drawing it directly does, whatever lies
// beneath and wherever the area lands, the second time (copied) as the first.
TEST (PanelPaintCachesTest, CoveringCacheKeepsEveryPixelOfTheRoutine)
{
    for (size_t r = 0; r < std::size (routines); ++r)
    {
        CoveringPaintCache cache;
        const juce::Rectangle<int> area (0, 0, 80, 60);

        for (const auto background : {juce::Colours::transparentBlack, juce::Colour (0xff0c0c0c), juce::Colour (0x40ffffff)})
        {
            for (const auto offset : {juce::Point<int> (0, 0), juce::Point<int> (17, 25)})
            {
                const auto direct = paintOn (background, offset, routines[r]);
                const auto cached = paintOn (background, offset, [&] (juce::Graphics& g)
                                             { cache.draw (g, area, routines[r]); });
                EXPECT_TRUE (sameBytes (cached, direct)) << "routine " << r << ", background " << background.toString() << ", offset " << offset.toString();
            }
        }
    }
}

// What the routine draws is kept until invalidated, and drawn anew for another area.
TEST (PanelPaintCachesTest, CoveringCacheRedrawsForANewAreaOrAfterInvalidate)
{
    CoveringPaintCache cache;
    auto colour = juce::Colour (0xff203040);
    auto calls = 0;
    const auto routine = [&] (juce::Graphics& g)
    {
        ++calls;
        g.fillAll (colour);
    };

    for (int i = 0; i < 3; ++i)
        paintOn (juce::Colours::black, {}, [&] (juce::Graphics& g)
                 { cache.draw (g, {0, 0, 80, 60}, routine); });

    EXPECT_EQ (calls, 2) << "drawn over two backgrounds once, then copied";

    colour = juce::Colour (0xff405060);
    EXPECT_EQ (paintOn (juce::Colours::black, {}, [&] (juce::Graphics& g)
                        { cache.draw (g, {0, 0, 80, 60}, routine); })
                   .getPixelAt (5, 5),
               juce::Colour (0xff203040));

    cache.invalidate();
    EXPECT_EQ (paintOn (juce::Colours::black, {}, [&] (juce::Graphics& g)
                        { cache.draw (g, {0, 0, 80, 60}, routine); })
                   .getPixelAt (5, 5),
               colour);

    calls = 0;
    paintOn (juce::Colours::black, {}, [&] (juce::Graphics& g)
             { cache.draw (g, {0, 0, 60, 40}, routine); });
    EXPECT_EQ (calls, 2);

    // With the caches off every paint draws the routine.
    setPanelPaintCachesEnabled (false);
    calls = 0;
    paintOn (juce::Colours::black, {}, [&] (juce::Graphics& g)
             { cache.draw (g, {0, 0, 60, 40}, routine); });
    setPanelPaintCachesEnabled (true);
    EXPECT_EQ (calls, 1);
}

// The panels' own artwork, resampled once and copied later, equals a stretched draw at the sizes
// and places the panels use, over a translucent background.
TEST (PanelPaintCachesTest, StretchedArtworkEqualsAStretchedDraw)
{
    const struct
    {
        const char* file;
        juce::Rectangle<int> area;
        StretchedImage::Mapping mapping;
    } cases[] = {
        {"panels_audio_controls_background_360x403.png", {0, 0, 360, 525}, StretchedImage::Mapping::stretchToFit},
        {"panels_tab_background_360x118.png", {0, 0, 360, 129}, StretchedImage::Mapping::stretchToFit},
        {"panels_tab_background_360x118.png", {0, 0, 360, 129}, StretchedImage::Mapping::sourceRectangle},
        {"panels_dynamic_strip_360x38.png", {0, 39, 360, 39}, StretchedImage::Mapping::stretchToFit},
        {"panels_voice_button_on_102x22.png", {0, 0, 116, 22}, StretchedImage::Mapping::sourceRectangle},
        {"panels_voice_button_missing_102x22.png", {0, 0, 116, 22}, StretchedImage::Mapping::sourceRectangle},
        {"panels_switch_track_32x97.png", {0, 0, 31, 95}, StretchedImage::Mapping::stretchToFit},
    };

    for (const auto& c : cases)
        for (const auto clipToArea : {false, true})
        {
            const auto artwork = loadPanelImage (c.file);
            ASSERT_TRUE (artwork.isValid()) << c.file;
            StretchedImage stretched (artwork);

            // Painted at an origin of its own, clipped to the area (a component's bounds) or not.
            const auto paint = [&] (const std::function<void (juce::Graphics&)>& routine)
            {
                juce::Image image (juce::Image::ARGB, 400, 600, true);
                juce::Graphics g (image);
                g.fillAll (juce::Colour (0x40ffffff));
                g.setOrigin ({7, 100});

                if (clipToArea)
                    g.reduceClipRegion (c.area);

                routine (g);
                return image;
            };

            const auto direct = paint ([&] (juce::Graphics& g)
                                       {
                                       if (c.mapping == StretchedImage::Mapping::stretchToFit)
                                           g.drawImage (artwork, c.area.toFloat(), juce::RectanglePlacement::stretchToFit);
                                       else
                                           g.drawImage (artwork, c.area.getX(), c.area.getY(), c.area.getWidth(), c.area.getHeight(), 0, 0, artwork.getWidth(), artwork.getHeight()); });

            for (int repeat = 0; repeat < 2; ++repeat)
                EXPECT_TRUE (sameBytes (paint ([&] (juce::Graphics& g)
                                               { stretched.draw (g, c.area, c.mapping); }),
                                        direct))
                    << c.file << (clipToArea ? ", clipped" : "") << ", repeat " << repeat;
        }
}
