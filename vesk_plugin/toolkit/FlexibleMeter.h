#pragma once

#include <vesk_plugin/toolkit/MeterPeakValue.h>

#include <vector>

namespace vesk
{
/** A segmented level meter: instant attack, a fall of 0.8 per repaint (every 50 ms), and a
    peak read-out in dB held 16 repaints (64 after full scale). Segments are 2 pixels high with
    1-pixel gaps, 1 dB apart down to -9 dB, then 3 dB apart; the top one is red. Message thread. */
class FlexibleMeter : public juce::Component,
                      private juce::Timer
{
public:
    /** Levels below this (-96 dB) read as silence. */
    static constexpr float silenceLevel = 1.584893e-5f;
    /** Height of the meter's own read-out. */
    static constexpr int readoutHeight = 14;

    FlexibleMeter();
    ~FlexibleMeter() override;

    /** The level to show (linear magnitude); NaN reads as 0, anything else is limited to 0..1000. */
    void setInputLevel (float level) noexcept;
    float getInputLevel() const noexcept { return inputLevel; }
    /** The level shown now. */
    float getLevel() const noexcept { return level; }

    /** With a frame the meter is inset by 5 pixels and framed with an inset bevel. */
    void setDrawFrame (bool shouldDrawFrame);
    /** A read-out shared with other meters (not owned); null: the meter's own. */
    void setSharedReadout (MeterPeakValue* shared);
    /** The read-out this meter updates. */
    MeterPeakValue& getReadout() noexcept { return *readout; }

    int getNumSegments() const noexcept { return (int) thresholds.size(); }
    float getSegmentLevelDb (int k) const { return levelsDb[(size_t) k]; }
    juce::Colour getSegmentColour (int k) const { return juce::Colour (colours[(size_t) k]); }
    /** Where segment k is drawn. */
    juce::Rectangle<int> getSegmentArea (int k) const { return {meterX, segmentPitch * k, meterWidth, segmentHeight}; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    float inputLevel = 0.0f;
    bool drawFrame = true;
    float level = 0.0f;
    std::vector<float> thresholds, levelsDb;
    std::vector<juce::uint32> colours;
    int segmentPitch = 3, segmentHeight = 2, segmentGap = 1;
    int readoutY = 0, readoutAreaHeight = 0;
    int meterX = 0, meterWidth = 0;
    MeterPeakValue* readout = nullptr;
    MeterPeakValue ownReadout;
    int margin = 5;
    juce::Rectangle<int> frameArea;

    JUCE_DECLARE_NON_COPYABLE (FlexibleMeter)
};
} // namespace vesk
