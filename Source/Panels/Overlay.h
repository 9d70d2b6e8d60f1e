#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A darkening gradient (transparent at the top, near-black at the bottom) stretched over its bounds. */
class Overlay : public juce::Component
{
public:
    Overlay();

    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    juce::Image overlayImage;

    JUCE_DECLARE_NON_COPYABLE (Overlay)
};
