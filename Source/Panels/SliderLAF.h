#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the dynamic-input sliders from track and thumb images (their disabled forms while the
    slider or a parent is disabled) and makes their value boxes, whose text shows two decimals. */
class SliderLAF : public juce::LookAndFeel_V2,
                  public juce::DeletedAtShutdown
{
public:
    SliderLAF();

    void drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    /** A plain label; its text colour is fixed by the slider's enablement at this moment. */
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    /** The standard label drawing with the text cut after the second character past its ".". */
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    /** The text cut after the second character that follows its first "." (whole without one). */
    static juce::String cutToTwoDecimals (const juce::String& text);

    /** Digits kept after the point. */
    static constexpr int decimalsShown = 2;

private:
    juce::Image trackImage, disabledTrackImage, thumbImage, disabledThumbImage;
    juce::Font valueFont;

    JUCE_DECLARE_NON_COPYABLE (SliderLAF)
};
