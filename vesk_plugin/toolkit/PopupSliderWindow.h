#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** A floating window on the desktop around a content component (not owned): the compact
    slider's fader while it is dragged. */
class PopupSliderWindow : public juce::Component
{
public:
    /** Makes the content its child; joins the desktop as a temporary window that takes no keys
        when the machine has a display. */
    explicit PopupSliderWindow (juce::Component& content);
    ~PopupSliderWindow() override;

    void mouseDrag (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Component& content;

    JUCE_DECLARE_NON_COPYABLE (PopupSliderWindow)
};
} // namespace vesk
