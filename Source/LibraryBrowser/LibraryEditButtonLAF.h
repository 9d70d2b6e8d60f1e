#pragma once

#include "LibraryBrowserArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The look of the open button beside the selected tile: the open icon, a highlight while the
    mouse is over it or it is toggled, and its text. Message thread. */
class LibraryEditButtonLAF : public juce::LookAndFeel_V3
{
public:
    /** Makes the open icon from the embedded picture. */
    LibraryEditButtonLAF();

    /** Draws the icon into (0, 0, w - 2, min (h, 56)); colour and flags are not used, the
        button's own mouse-over and toggle states decide. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOverButton, bool isButtonDown) override;

private:
    std::unique_ptr<juce::Drawable> openIcon;
    library_browser::SharedFaces faces;
    const int iconRightInset = 3;

    JUCE_DECLARE_NON_COPYABLE (LibraryEditButtonLAF)
};
