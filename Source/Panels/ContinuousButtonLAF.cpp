/*
 * Loads the on and off pictures once and hands them, with the hover flag, to the shared switch
 * drawing; the pressed flag is ignored.
 */
#include "ContinuousButtonLAF.h"

#include "PanelSupport.h"

ContinuousButtonLAF::ContinuousButtonLAF()
    : onImage (loadPanelImage ("panels_continuous_on_54x54.png"))
    , offImage (loadPanelImage ("panels_continuous_off_54x54.png"))
{
}

void ContinuousButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool)
{
    drawModeSwitch (g, button, onImage, offImage, isMouseOverButton);
}
