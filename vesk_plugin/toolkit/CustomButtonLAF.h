#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
/** Draws text buttons from the embedded 70 x 20 button image and the DIN Medium face (the
    embedded Roboto Medium); the generic dialog's buttons use it. The image and face are made
    once per look-and-feel. */
class CustomButtonLAF : public juce::LookAndFeel_V3
{
public:
    CustomButtonLAF();
    ~CustomButtonLAF() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isMouseOver, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;

private:
    std::unique_ptr<juce::Drawable> face;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE (CustomButtonLAF)
};
} // namespace vesk
