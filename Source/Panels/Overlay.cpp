/*
 * Stretches one image over the component's bounds, ignoring proportions; without the image nothing
 * is drawn.
 */
#include "Overlay.h"

#include "PanelSupport.h"

Overlay::Overlay()
    : overlayImage (loadPanelImage ("panels_overlay_1024x250.png"))
{
}

void Overlay::paint (juce::Graphics& g)
{
    if (overlayImage.isValid())
        g.drawImage (overlayImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
