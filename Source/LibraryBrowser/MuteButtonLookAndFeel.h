#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of a sound row's mute toggle: the muted speaker while the toggle is on, else the
    playing one, stretched over the button. Message thread. */
class MuteButtonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** Loads both 20 x 21 images. */
    MuteButtonLookAndFeel();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image mutedImage;
    juce::Image unmutedImage;

    JUCE_DECLARE_NON_COPYABLE (MuteButtonLookAndFeel)
};
