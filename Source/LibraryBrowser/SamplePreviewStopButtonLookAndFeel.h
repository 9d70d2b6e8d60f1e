#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The stop button's face: a dark stop square, a light one while pressed. Message thread. */
class SamplePreviewStopButtonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    SamplePreviewStopButtonLookAndFeel();

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image normalImage, pressedImage;

    JUCE_DECLARE_NON_COPYABLE (SamplePreviewStopButtonLookAndFeel)
};
