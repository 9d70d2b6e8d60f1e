#include "MissingFilesButtonsLAF.h"

#include "WindowAssets.h"

#include <Source/Constants/SharedColours.h>

MissingFilesButtonsLAF::MissingFilesButtonsLAF()
    : face (default_windows::loadDrawing (default_windows::buttonFilterDrawingName))
    , typeface (default_windows::getButtonTypeface())
    , captionFont (juce::Font (typeface).withHeight (15.0f))
{
}

MissingFilesButtonsLAF::~MissingFilesButtonsLAF() = default;

void MissingFilesButtonsLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOverButton, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    face->drawWithin (g, bounds, juce::RectanglePlacement::stretchToFit, 1.0f);

    if (isMouseOverButton)
    {
        g.setColour (kWhite15Colour);
        g.fillRoundedRectangle (bounds, 9.0f);
    }
}

juce::Rectangle<int> MissingFilesButtonsLAF::getCaptionArea (const juce::TextButton& button)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const auto cornerSize = juce::jmin (width, height) / 2;
    // JUCE sizes a text button's font by the button (at most 15) and indents by 0.6 of it.
    const auto buttonFontHeight = juce::jmin (15.0f, (float) height * 0.6f);
    const auto fontHeight = juce::roundToInt (buttonFontHeight * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));

    return {leftIndent, yIndent, width - leftIndent - rightIndent, height - 2 * yIndent};
}

void MissingFilesButtonsLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto area = getCaptionArea (button);

    if (area.getWidth() <= 0)
        return;

    g.setFont (captionFont);
    g.setColour (kWhite60Colour);
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 2);
}
