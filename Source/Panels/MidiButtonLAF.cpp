/*
 * Loads both switch faces once and leaves placement and hover to drawModeSwitch; the pressed state
 * plays no part.
 */
#include "MidiButtonLAF.h"

#include "PanelSupport.h"

MidiButtonLAF::MidiButtonLAF()
    : onImage (loadPanelImage ("panels_midi_on_54x54.png"))
    , offImage (loadPanelImage ("panels_midi_off_54x54.png"))
{
}

void MidiButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool)
{
    drawModeSwitch (g, button, onImage, offImage, isMouseOverButton);
}
