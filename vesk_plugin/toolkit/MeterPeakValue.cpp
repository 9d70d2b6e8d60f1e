/*
 * Turns a linear peak into decibel text; whoever writes the peak must also set dirty, because the
 * 250 ms timer repaints only on that flag.
 */
#include "MeterPeakValue.h"

#include <cmath>

namespace vesk
{
MeterPeakValue::MeterPeakValue()
{
    setInterceptsMouseClicks (false, false);
    startTimer (250);
}

MeterPeakValue::~MeterPeakValue()
{
    stopTimer();
}

juce::Colour MeterPeakValue::getTextColour() const
{
    return peak > 0.999f ? juce::Colour (0xffff0000) : juce::Colour (0xffd3d3d3);
}

juce::String MeterPeakValue::getText() const
{
    // The negated comparison also catches NaN; a peak of 0.5 passes and reads "-6.0".
    if (!(peak > 0.0f) || !std::isfinite (peak))
        return "-inf";

    return juce::String (20.0 * std::log10 ((double) peak), 1);
}

void MeterPeakValue::paint (juce::Graphics& g)
{
    g.setFont (10.0f);
    g.setColour (getTextColour());
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred, false);
}

void MeterPeakValue::timerCallback()
{
    if (dirty)
    {
        repaint();
        dirty = false;
    }
}
} // namespace vesk
