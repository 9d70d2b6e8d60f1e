#pragma once

#include "PanelSupport.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the response selector: each choice's text right of the thumb column, and a vertical
    track with a thumb covering the selected third. */
class RadioButtonSingleLAF : public juce::LookAndFeel_V3,
                             public juce::DeletedAtShutdown
{
public:
    /** thumbWidthRatio: the thumb column's width as a fraction of the selector's width. */
    explicit RadioButtonSingleLAF (float thumbWidthRatio);

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    /** Written by the selector on every layout. */
    float thumbWidthRatio;

private:
    juce::Image thumbImage;
    StretchedImage trackImage;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE (RadioButtonSingleLAF)
};
