/*
 * Dims what lies beneath with a 70 percent opaque fill, so 30 percent shows through.
 */
#include "SettingsAreaPopUp.h"

namespace corpusmaker
{
void SettingsAreaPopUp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0f1419).withAlpha (0.7f));
}
} // namespace corpusmaker
