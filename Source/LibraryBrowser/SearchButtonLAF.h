#pragma once

#include "LibraryBrowserArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The look of the SEARCH/CLOSE button (and of the file browser's twin): the rounded button face,
    a hover and a pressed highlight, and the label in the tile face at height 13. Message thread. */
class SearchButtonLAF : public juce::LookAndFeel_V3
{
public:
    /** Makes the button face from the embedded drawing. */
    SearchButtonLAF();

    /** The face stretched over the button, then the highlights. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOverButton, bool isButtonDown) override;

    /** The label, centred, in 0x99ffffff; the button's own colours are ignored. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

    /** The rectangle the label is fitted into, for a button of that size. */
    static juce::Rectangle<int> getTextArea (const juce::TextButton& button);

private:
    bool pressedToggle = false;
    std::unique_ptr<juce::Drawable> buttonDrawable;
    library_browser::SharedFaces faces;

    JUCE_DECLARE_NON_COPYABLE (SearchButtonLAF)
};
