/*
 * Shows hover by swapping the label's text and outline colours: 1.1 times the dim text brightness
 * with an outline on entry, 0.9 times with an outline in the background colour on exit; the
 * look-and-feel draws the rest.
 */
#include "SliderLabelCompVerticalBar.h"

#include <vesk_plugin/ui/ColoursVK.h>

namespace vesk
{
void SliderLabelCompVerticalBar::mouseEnter (const juce::MouseEvent&)
{
    setColour (juce::Label::textColourId, ColoursVK::textDim.withMultipliedBrightness (1.1f));
    setColour (juce::Label::outlineColourId, ColoursVK::textDim);
    repaint();
}

void SliderLabelCompVerticalBar::mouseExit (const juce::MouseEvent&)
{
    setColour (juce::Label::textColourId, ColoursVK::textDim.withMultipliedBrightness (0.9f));
    setColour (juce::Label::outlineColourId, ColoursVK::background);
    repaint();
}

void SliderLabelCompVerticalBar::paint (juce::Graphics& g)
{
    getLookAndFeel().drawLabel (g, *this);
}
} // namespace vesk
