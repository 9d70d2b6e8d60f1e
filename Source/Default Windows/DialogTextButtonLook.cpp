#include "DialogTextButtonLook.h"

#include "WindowAssets.h"

#include <Source/Constants/SharedColours.h>

DialogTextButtonLook::DialogTextButtonLook()
    : face (default_windows::loadDrawing (default_windows::buttonDrawingName))
    , typeface (default_windows::getButtonTypeface())
    , captionFont (juce::Font (typeface).withHeight (12.0f))
{
}

DialogTextButtonLook::~DialogTextButtonLook() = default;

void DialogTextButtonLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOverButton, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    face->drawWithin (g, bounds, juce::RectanglePlacement::stretchToFit, 1.0f);

    if (isMouseOverButton)
    {
        g.setColour (kWhite60Colour);
        g.fillRoundedRectangle (bounds, 5.0f);
    }
}

void DialogTextButtonLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    g.setFont (captionFont);
    g.setColour (kWhite60Colour);
    g.drawFittedText (button.getButtonText(), (int) (0.1 * w), (int) (0.1 * h), (int) (0.8 * w), (int) (0.8 * h), juce::Justification::centred, (int) (0.8 * h));
}
