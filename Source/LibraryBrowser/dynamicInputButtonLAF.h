#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the toggle that opens the dynamic-input panel: a light plug picture while on, a
    dark one while off, and the hover highlight only while off. Message thread. */
class dynamicInputButtonLAF : public juce::LookAndFeel_V3
{
public:
    /** Loads both pictures. */
    dynamicInputButtonLAF();

    /** The picture of the state filling the bounds; while off and under the mouse, the highlight. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image onImage;
    juce::Image offImage;

    JUCE_DECLARE_NON_COPYABLE (dynamicInputButtonLAF)
};
