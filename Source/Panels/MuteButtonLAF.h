#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws one mute toggle of the XY pad controls: the on or off face and, while hovered and not
    pressed, a translucent white highlight. The "MUTE" text is not drawn. Owned by its view. */
class MuteButtonLAF : public juce::LookAndFeel_V3
{
public:
    MuteButtonLAF();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image onImage, offImage;

    JUCE_DECLARE_NON_COPYABLE (MuteButtonLAF)
};
