/*
 * Passes JUCE's typeface requests to the shared set of embedded faces.
 */
#include "EmbeddedFaceLookAndFeel.h"

namespace sonaplex::platform
{
juce::Typeface::Ptr EmbeddedFaceLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return faces->getFaceFor (font);
}
} // namespace sonaplex::platform
