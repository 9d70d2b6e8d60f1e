#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the dynamic-input panel's Midi switch from its on and off images. */
class MidiButtonLAF : public juce::LookAndFeel_V2,
                      public juce::DeletedAtShutdown
{
public:
    MidiButtonLAF();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image onImage, offImage;

    JUCE_DECLARE_NON_COPYABLE (MidiButtonLAF)
};
