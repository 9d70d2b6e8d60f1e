/*
 * Fills its whole bounds with opaque black on each paint.
 */
#include "BackgroundArea.h"

void BackgroundArea::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}
