#pragma once

#include "LibraryBrowserArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of a tile's small delete button: its text in dark grey, no background. Message thread. */
class DeleteLibraryButtonLAF : public juce::LookAndFeel_V3
{
public:
    DeleteLibraryButtonLAF() = default;

    /** Draws the button's text centred in the square (0, 0, h, h); colour and flags are not used. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOverButton, bool isButtonDown) override;

private:
    library_browser::SharedFaces faces;

    JUCE_DECLARE_NON_COPYABLE (DeleteLibraryButtonLAF)
};
