#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the transient engine's switch: the on or off image filling a square of the button's
    height, and while off and hovered a translucent rounded highlight. */
class TransientEngineLAF : public juce::LookAndFeel_V2,
                           public juce::DeletedAtShutdown
{
public:
    TransientEngineLAF();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image onImage, offImage;

    JUCE_DECLARE_NON_COPYABLE (TransientEngineLAF)
};
