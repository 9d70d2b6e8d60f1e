#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The text box of a vertical-bar slider: brightens while the mouse is over it and ignores the
    wheel, so the wheel reaches the slider. */
class SliderLabelCompVerticalBar : public juce::Label
{
public:
    SliderLabelCompVerticalBar() = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics&) override;
};
} // namespace vesk
