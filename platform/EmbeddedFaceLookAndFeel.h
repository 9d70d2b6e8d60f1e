#pragma once

#include <platform/EmbeddedFaces.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonaplex::platform
{
/** JUCE's look-and-feel with the machine's fonts swapped for the embedded faces: the default
    look-and-feel of a program that has no framework look-and-feel (JUCE asks the default one
    for every typeface it resolves). */
class EmbeddedFaceLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EmbeddedFaceLookAndFeel() = default;

    /** The embedded face for any font (EmbeddedFaces::getFaceFor): JUCE's own lookup walks the
        user's font folders first. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    juce::SharedResourcePointer<EmbeddedFaces> faces;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFaceLookAndFeel)
};
} // namespace sonaplex::platform
