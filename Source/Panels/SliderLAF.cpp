/*
 * Supplies the image-based parts of a linear slider and the label used as its value box.
 * LookAndFeel_V2 calls the background method and then the thumb method when it draws a linear
 * slider, so the thumb lands over the track. The images are loaded once at construction, and an
 * invalid one is skipped when painting. Value text is shortened only as it is painted, so the
 * label keeps its full string.
 */
#include "SliderLAF.h"

#include "PanelSupport.h"

SliderLAF::SliderLAF()
    : trackImage (loadPanelImage ("panels_slider_track_250x6.png"))
    , disabledTrackImage (loadPanelImage ("panels_slider_track_disabled_250x6.png"))
    , thumbImage (loadPanelImage ("panels_slider_thumb_18x18.png"))
    , disabledThumbImage (loadPanelImage ("panels_slider_thumb_disabled_18x18.png"))
    , valueFont (makePanelFont (14.0f))
{
}

void SliderLAF::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& image = slider.isEnabled() ? trackImage : disabledTrackImage;

    // The track fills the middle third: a height of 18 puts it 6 down and makes it 6 tall.
    if (image.isValid())
        g.drawImage (image, x, y + height / 3, width, height / 3, 0, 0, image.getWidth(), image.getHeight());
}

void SliderLAF::drawLinearSliderThumb (juce::Graphics& g, int, int y, int, int, float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& image = slider.isEnabled() ? thumbImage : disabledThumbImage;
    const auto side = (float) slider.getHeight();

    // The thumb is a square as tall as the slider, centred on sliderPos: 18 high at position 100,
    // it starts at 91.
    if (image.isValid())
        g.drawImage (image, {sliderPos - side / 2.0f, (float) y, side, side}, juce::RectanglePlacement::stretchToFit);
}

juce::Label* SliderLAF::createSliderTextBox (juce::Slider& slider)
{
    // The slider that asks for the box takes ownership of it.
    auto* label = new juce::Label();
    label->setColour (juce::Label::textColourId, slider.isEnabled() ? juce::Colour (0xff959ca7) : juce::Colour (0xff1a1e21));
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::black);
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::white);
    label->setJustificationType (juce::Justification::centredRight);
    label->setFont (valueFont);
    return label;
}

juce::String SliderLAF::cutToTwoDecimals (const juce::String& text)
{
    const auto point = text.indexOfChar ('.');
    // "3.14159" has its point at index 1 and is cut at 4 to "3.14", without rounding; "12.5" ends
    // before the cut and stays whole.
    return point < 0 ? text : text.substring (0, point + 1 + decimalsShown);
}

void SliderLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the label's text editor shows the text, so only the fill and the border are
    // drawn here.
    if (!label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        g.drawFittedText (cutToTwoDecimals (label.getText()), textArea, label.getJustificationType(), juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
        // The border below uses the current colour, so the text colour has to be replaced first.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}
