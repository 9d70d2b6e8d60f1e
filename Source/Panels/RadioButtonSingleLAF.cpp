/*
 * Paints the captions and the slider that RadioButton lays out, using one ratio to keep the text
 * clear of the thumb column. The slider is drawn from its value and size alone; the position
 * arguments are ignored.
 */
#include "RadioButtonSingleLAF.h"

#include "PanelSupport.h"

RadioButtonSingleLAF::RadioButtonSingleLAF (float ratio)
    : thumbWidthRatio (ratio)
    , thumbImage (loadPanelImage ("panels_switch_knob_60x60.png"))
    , trackImage (StretchedImage (loadPanelImage ("panels_switch_track_32x97.png")))
    , font (makePanelFont (14.0f))
{
}

void RadioButtonSingleLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    g.setColour (juce::Colour (0x99ffffff));
    g.setFont (font);

    const auto w = button.getWidth(), h = button.getHeight();
    const auto x0 = (int) ((float) w * thumbWidthRatio + 1.0f);
    g.drawFittedText (button.getButtonText(), x0, 0, w - x0, h, juce::Justification::centred, h);
}

void RadioButtonSingleLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto w = (float) slider.getWidth(), h = (float) slider.getHeight();

    trackImage.draw (g, slider.getLocalBounds());

    // The thumb covers the third of the selected choice: the top for the maximum ("Slow").
    const auto t = 0.33f * h;
    // With a maximum of 2 and a height of 100, t is 33: value 2 puts the thumb at 0, value 1 at 33
    // and value 0 at 66.
    const auto y = (float) (slider.getMaximum() - slider.getValue()) * t;

    if (thumbImage.isValid())
        g.drawImage (thumbImage, {0.0f, y, w, t}, juce::RectanglePlacement::stretchToFit);
}
