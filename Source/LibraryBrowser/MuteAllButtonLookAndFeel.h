#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The mute-all button's face: the MUTE ALL label stretched over a dark button, lightened while
    pressed; the button's own text is not drawn. Message thread. */
class MuteAllButtonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** The button's ground under the light label. */
    static constexpr juce::uint32 buttonColour = 0xff1d232a;

    MuteAllButtonLookAndFeel();

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image labelImage;

    JUCE_DECLARE_NON_COPYABLE (MuteAllButtonLookAndFeel)
};
