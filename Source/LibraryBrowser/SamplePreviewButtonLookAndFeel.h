#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The preview toggle's face: a white speaker while on, a dark one while off. Message thread. */
class SamplePreviewButtonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    SamplePreviewButtonLookAndFeel();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image onImage, offImage;

    JUCE_DECLARE_NON_COPYABLE (SamplePreviewButtonLookAndFeel)
};
