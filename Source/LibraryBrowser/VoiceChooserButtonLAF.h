#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the four voice dots: a blue dot for the chosen voice, a smaller grey one for the
    others, and the hover highlight. Message thread. */
class VoiceChooserButtonLAF : public juce::LookAndFeel_V3
{
public:
    /** Loads both dots (the off dot first). */
    VoiceChooserButtonLAF();

    /** On: the blue dot over (0, 0, w, h); off: the grey dot over (1, 1, w - 2, h - 2); then the highlight. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image offImage;
    juce::Image onImage;

    JUCE_DECLARE_NON_COPYABLE (VoiceChooserButtonLAF)
};
