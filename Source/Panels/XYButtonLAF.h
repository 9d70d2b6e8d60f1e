#pragma once

#include "PanelSupport.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** Draws one voice button of the XY pad controls: the on, off or library-missing face, the hover
    overlay and the library's name in the embedded face. Owned by its view. */
class XYButtonLAF : public juce::LookAndFeel_V3,
                    public juce::DeletedAtShutdown
{
public:
    XYButtonLAF();

    /** The face by state (missing before on and off), the hover overlay while the mouse is over
        the button, then the button's text fitted into its middle 80 %. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

    /** Set while the voice's library folder is gone: the missing face is drawn whatever the state. */
    bool libraryMissing = false;

private:
    StretchedImage onImage, offImage, missingImage, hoverImage;

    JUCE_DECLARE_NON_COPYABLE (XYButtonLAF)
};
