#include "EmbeddedFaceLookAndFeel.h"

namespace sonaplex::platform
{
juce::Typeface::Ptr EmbeddedFaceLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = faces->findFaceFor (font))
        return face;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
} // namespace sonaplex::platform
