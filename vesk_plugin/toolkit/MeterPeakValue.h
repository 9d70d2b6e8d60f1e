#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** A meter's peak-hold read-out in decibels: red from full scale, light grey below. Repaints
    at most every 250 ms, when the peak changed. */
class MeterPeakValue : public juce::Component,
                       private juce::Timer
{
public:
    MeterPeakValue();
    ~MeterPeakValue() override;

    /** Red above 0.999, light grey otherwise. */
    juce::Colour getTextColour() const;
    /** The peak in dB with one decimal place; "-inf" for 0. */
    juce::String getText() const;

    /** The held peak (linear). */
    float peak = 0.0f;
    /** Repaints left before the peak follows the level again. */
    int holdCounter = 0;
    /** Set when the peak changed since the last repaint. */
    bool dirty = true;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (MeterPeakValue)
};
} // namespace vesk
