#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws toggle buttons as vertical slide switches: the caption on top, a track with the knob at
    its top when on and at its bottom when off, "ON" and "OFF" beside the track's ends. */
class SwitchLookAndFeel : public juce::LookAndFeel_V3,
                          public juce::DeletedAtShutdown
{
public:
    SwitchLookAndFeel();

    /** The state flags are ignored: only the toggle state moves the knob. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image knobImage, trackImage;

    JUCE_DECLARE_NON_COPYABLE (SwitchLookAndFeel)
};
