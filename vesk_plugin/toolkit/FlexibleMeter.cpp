/*
 * Shows a level as a column of segments whose fall is timed by painting: the timer only asks for
 * repaints, and each paint() takes in the latest input, draws the segments, updates the peak
 * read-out and then lowers the level. resized() builds the segment tables that paint() reads, so
 * the setters that change the layout call it themselves.
 */
#include "FlexibleMeter.h"

#include <vesk_plugin/ui/LookAndFeelDrawing.h>

#include <cmath>

namespace vesk
{
namespace
{
    const juce::Colour& getLowColour()
    {
        static const auto colour = juce::Colour (0xffa08020).withMultipliedBrightness (1.5f).withMultipliedBrightness (0.7f);
        return colour;
    }
} // namespace

FlexibleMeter::FlexibleMeter()
    : readout (&ownReadout)
{
    setInterceptsMouseClicks (false, false);
    startTimer (50);
}

FlexibleMeter::~FlexibleMeter()
{
    stopTimer();
}

void FlexibleMeter::setInputLevel (float newLevel) noexcept
{
    inputLevel = std::isnan (newLevel) ? 0.0f : juce::jlimit (0.0f, 1000.0f, std::abs (newLevel));
}

void FlexibleMeter::setDrawFrame (bool shouldDrawFrame)
{
    drawFrame = shouldDrawFrame;
    resized();
    repaint();
}

void FlexibleMeter::setSharedReadout (MeterPeakValue* shared)
{
    readout = shared != nullptr ? shared : &ownReadout;
    resized();
}

void FlexibleMeter::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    readoutAreaHeight = readout == &ownReadout ? readoutHeight : 0;
    const auto meterHeight = juce::jmax (0, h - readoutAreaHeight);
    readoutY = meterHeight;
    meterX = drawFrame ? margin : 0;
    meterWidth = juce::jmax (0, drawFrame ? w - 2 * margin : w);

    segmentPitch = segmentGap + segmentHeight;
    // A height of 200 with the meter's own read-out leaves 186, so 62 segments.
    const auto count = meterHeight / segmentPitch;

    thresholds.clear();
    levelsDb.clear();
    colours.clear();

    auto db = 0.0f;

    for (int k = 0; k < count; ++k)
    {
        levelsDb.push_back (db);
        thresholds.push_back (std::pow (10.0f, db / 20.0f));
        const auto colour = db >= -9.0f ? juce::Colours::yellow.withBrightness (0.9f) : getLowColour();
        colours.push_back (colour.getARGB());
        // The levels run 0, -1 and so on to -9, then -12, -15: the 3 dB step starts from -9
        // itself, which is still yellow.
        db -= db > -9.0f ? 1.0f : 3.0f;
    }

    if (!colours.empty())
        colours[0] = 0xffff0000;

    frameArea = getLocalBounds();
}

void FlexibleMeter::paint (juce::Graphics& g)
{
    if (drawFrame)
        drawInsetBevel (g, frameArea.toFloat(), 1.0f);

    if (inputLevel > level)
        level = inputLevel;

    for (size_t k = 0; k < thresholds.size(); ++k)
    {
        if (thresholds[k] <= level)
        {
            g.setColour (juce::Colour (colours[k]));
            g.fillRect (getSegmentArea ((int) k));
        }
    }

    g.setFont (9.0f);

    if (level < silenceLevel)
        level = 0.0f;

    auto& p = *readout;
    // Counted per paint, so meters that share a read-out all count it down and the hold ends
    // sooner. Once it has, the peak drops to the present level.
    --p.holdCounter;

    if (level >= p.peak || p.holdCounter <= 0)
    {
        p.peak = level;
        p.holdCounter = level > 0.999f ? 64 : 16;
        p.dirty = true;
    }

    if (readout == &ownReadout)
    {
        g.setColour (p.getTextColour());
        g.drawText (p.getText(), 0, readoutY, getWidth(), readoutHeight, juce::Justification::centred, false);
    }

    // Lowered only after drawing, so a peak is shown in full once: 1.0 followed by silence is
    // drawn as 1.0, 0.8, 0.64.
    level *= 0.8f;
}

void FlexibleMeter::timerCallback()
{
    repaint();
}
} // namespace vesk
