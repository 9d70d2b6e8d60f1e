/*
 * Checks how a level meter turns an input level into segments, a falling bar and a held peak,
 * first on the bare component and then through the controls that feed it from messages or an audio
 * stream. The meter's clock is its own paint: each one takes in the input and lets the shown level
 * fall, so the tests move time on by painting into an image. The stream test pushes blocks and
 * calls the stream timer by hand instead of waiting for it.
 */
#include "ControlsTestSupport.h"

#include <vesk_core/messaging/AudioSnapshotStream.h>
#include <vesk_plugin/controls/XmlFlexibleMeter.h>
#include <vesk_plugin/controls/XmlMeterFlexMultiChannel.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    // Moves the meter on by one frame without a window. The image is at least 1 by 1 so that an
    // unsized meter still gets a valid one.
    void repaintOnce (FlexibleMeter& meter)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, meter.getWidth()), juce::jmax (1, meter.getHeight()), true);
        juce::Graphics g (image);
        meter.paint (g);
    }

    // Builds one channel per peak, silent but for one sample in the middle. That sample is written
    // negative, so the reader has to take the magnitude: a peak of 0.5 is stored as -0.5. With
    // zero samples the channels exist but nothing is written.
    juce::AudioBuffer<float> block (std::initializer_list<float> peaks, int samples)
    {
        juce::AudioBuffer<float> b ((int) peaks.size(), samples);
        b.clear();
        int channel = 0;

        for (const auto peak : peaks)
        {
            if (samples > 0)
                b.setSample (channel, samples / 2, -peak);
            ++channel;
        }

        return b;
    }
} // namespace

// The read-out takes the bottom 14 pixels and each segment takes 3, two coloured and one gap: 30 -
// 14 = 16, which holds 5 whole segments.
TEST (FlexibleMeterTest, ThirtyPixelsWithItsOwnReadoutHoldFiveSegments)
{
    FlexibleMeter meter;
    meter.setSize (20, 30);
    ASSERT_EQ (meter.getNumSegments(), 5);

    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (meter.getSegmentLevelDb (k), (float) -k);
        EXPECT_EQ (meter.getSegmentArea (k), juce::Rectangle<int> (5, 3 * k, 10, 2));
    }

    EXPECT_EQ (meter.getSegmentColour (0), juce::Colour (0xffff0000));
    EXPECT_EQ (meter.getSegmentColour (1), juce::Colours::yellow.withBrightness (0.9f));

    // Fourteen segments reach past the point where the scale coarsens: the first ten go down by 1
    // dB each, the next drops by 3 dB to -12.
    meter.setSize (20, 14 + 3 * 14);
    EXPECT_EQ (meter.getSegmentLevelDb (9), -9.0f);
    EXPECT_EQ (meter.getSegmentLevelDb (10), -12.0f);
    EXPECT_NE (meter.getSegmentColour (10), meter.getSegmentColour (9));
}

TEST (FlexibleMeterTest, AfterFullScaleTheLevelFallsByPointEightPerRepaintAndThePeakHoldsSixtyFour)
{
    FlexibleMeter meter;
    meter.setSize (20, 100);
    meter.setInputLevel (1.0f);
    repaintOnce (meter);
    meter.setInputLevel (0.0f);
    EXPECT_EQ (meter.getReadout().getText(), "0.0");
    EXPECT_EQ (meter.getReadout().getTextColour(), juce::Colour (0xffff0000));

    // The repaint at full scale has already applied one fall, so round n starts at 0.8^n. -96 dB
    // is about 1.58e-5 and 0.8^50 about 1.43e-5: round 50 still expects that value, its repaint
    // takes it as silence, and round 51 expects 0.
    for (int n = 1; n <= 70; ++n)
    {
        // Once a repaint sees the level below -96 dB, it reads as silence.
        const auto fallen = std::pow (0.8, n - 1) < FlexibleMeter::silenceLevel;
        EXPECT_NEAR (meter.getLevel(), fallen ? 0.0 : std::pow (0.8, n), 1e-6) << n;
        repaintOnce (meter);

        // Round 62 is the last one checked here; with the repaint before the loop, 63 have run by
        // then.
        if (n < 63)
        {
            EXPECT_EQ (meter.getReadout().getText(), "0.0") << n;
        }
    }

    EXPECT_NE (meter.getReadout().getText(), "0.0") << "after 64 repaints the read-out follows the level";
    EXPECT_LT (meter.getReadout().peak, 0.01f);
}

TEST (FlexibleMeterTest, ZeroReadsMinusInfinityInLightGreyAndBadLevelsStayInside)
{
    MeterPeakValue readout;
    EXPECT_EQ (readout.getText(), "-inf");
    EXPECT_EQ (readout.getTextColour(), juce::Colour (0xffd3d3d3));

    for (const auto level : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 7.0f, -0.5f})
    {
        FlexibleMeter meter;
        meter.setSize (20, 50);
        meter.setInputLevel (level);
        EXPECT_TRUE (std::isfinite (meter.getInputLevel())) << level;

        juce::Image big (juce::Image::ARGB, 40, 80, true);
        {
            juce::Graphics g (big);
            g.reduceClipRegion (0, 0, 20, 50);
            meter.paint (g);
        }

        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 40; ++x)
                if (x >= 20 || y >= 50)
                {
                    ASSERT_EQ (big.getPixelAt (x, y).getAlpha(), 0) << level << " at " << x << "," << y;
                }

        EXPECT_TRUE (std::isfinite (meter.getLevel()));
        EXPECT_FALSE (meter.getReadout().getText().containsIgnoreCase ("nan"));
    }
}

TEST (FlexibleMeterTest, PaintsLitSegmentsInTheirColoursAndDarkOnesNot)
{
    FlexibleMeter meter;
    meter.setSize (20, 44);
    // About 0.75, a level between two segments: the one at -3 dB lies below it and lights, the one
    // at 0 dB does not.
    meter.setInputLevel (std::pow (10.0f, -2.5f / 20.0f));
    const auto image = paintToImage (meter);

    EXPECT_TRUE (isNear (image.getPixelAt (10, 3 * 3), juce::Colours::yellow.withBrightness (0.9f), 2)) << "-3 dB is lit";
    EXPECT_EQ (image.getPixelAt (10, 1).getAlpha(), 0) << "0 dB is dark at -2.5 dB";
    EXPECT_EQ (image.getPixelAt (10, 3 * 5 + 2).getAlpha(), 0) << "the gap between segments";
    EXPECT_GT (image.getPixelAt (0, 20).getAlpha(), 0) << "the inset bevel";
}

TEST (XmlFlexibleMeterTest, TheLevelMessageFeedsTheMeter)
{
    BuiltControls built ([] (Store& store)
                         {
                             UiDefinition meter (store.getDefinition(), "Level", "flex_meter");
                             place (meter, 0, 0, 20, 60); });
    auto* control = built.control<XmlFlexibleMeter> ("Level");
    ASSERT_NE (control, nullptr);
    built.send ("notify/flex_meter_level", 0.5);
    EXPECT_FLOAT_EQ (control->getMeter().getInputLevel(), 0.5f);
    built.send ("notify/flex_meter_level", "not a number");
    EXPECT_FLOAT_EQ (control->getMeter().getInputLevel(), 0.0f);
}

TEST (XmlMeterFlexMultiChannelTest, ARealStreamMakesOneMeterPerChannelAndEmptyBlocksAreSilence)
{
    BuiltControls built ([] (Store& store)
                         {
                             UiDefinition meter (store.getDefinition(), "Out", "flex_meter_multichannel");
                             place (meter, 0, 0, 41, 100);
                             meter.getGuiNode().setProperty ("stream", "output", nullptr); });
    auto& streams = built.processor.getAudioStreams();
    streams["output"] = std::make_unique<AudioSnapshotStream> (1 << 16);
    // The stream appeared after the build: a configure finds it.
    auto* control = built.control<XmlMeterFlexMultiChannel> ("Out");
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (control->getNumMeters(), 0);
    // A ValueTree reports a property only when its value changes, so writing false first makes the
    // second write a real change whatever the node held before.
    control->getDefinition().getGuiNode().setProperty ("border", false, nullptr);
    control->getDefinition().getGuiNode().setProperty ("border", true, nullptr);

    ASSERT_TRUE (streams["output"]->pushBlock (block ({0.5f, 0.25f}, 256)));
    built.services.streams.timerCallback();
    ASSERT_EQ (control->getNumMeters(), 2);
    EXPECT_FLOAT_EQ (control->getMeter (0)->getInputLevel(), 0.5f);
    EXPECT_FLOAT_EQ (control->getMeter (1)->getInputLevel(), 0.25f);
    // The width is shared out in whole pixels: 41 / 2 gives each meter 20, one of them a gap on
    // its left. The height is 100 less the 14 of the common read-out.
    EXPECT_EQ (control->getMeter (0)->getBounds(), juce::Rectangle<int> (1, 0, 19, 86));
    EXPECT_EQ (control->getMeter (1)->getBounds(), juce::Rectangle<int> (21, 0, 19, 86));
    EXPECT_EQ (control->getReadout().getBounds(), juce::Rectangle<int> (0, 86, 41, 14));
    EXPECT_EQ (&control->getMeter (0)->getReadout(), &control->getReadout());

    // Channels without samples must bring the level down to 0, not leave the earlier 0.5 standing.
    ASSERT_TRUE (streams["output"]->pushBlock (block ({0.5f, 0.5f}, 0)));
    built.services.streams.timerCallback();
    EXPECT_EQ (control->getMeter (0)->getInputLevel(), 0.0f);

    ASSERT_TRUE (streams["output"]->pushBlock (block ({0.75f}, 64)));
    built.services.streams.timerCallback();
    ASSERT_EQ (control->getNumMeters(), 1);
    EXPECT_FLOAT_EQ (control->getMeter (0)->getInputLevel(), 0.75f);
    EXPECT_EQ (control->getMeter (0)->getBounds(), juce::Rectangle<int> (1, 0, 40, 86));
}

} // namespace vesk::test
