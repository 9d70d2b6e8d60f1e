#include "DeleteLibraryButtonLAF.h"

void DeleteLibraryButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto h = button.getHeight();
    g.setColour (juce::Colour (0xff1d232a));
    g.setFont (juce::Font (faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoRegular)).withHeight (18.0f));
    g.drawFittedText (button.getButtonText(), 0, 0, h, h, juce::Justification::centred, 1, 0.0f);
}
