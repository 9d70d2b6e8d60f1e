#pragma once

#include <vesk_plugin/toolkit/LafModulationRingA.h>

namespace vesk
{
/** A transparent rotary slider over a knob that sets how far a modulation source moves that
    knob; drawn by its own LafModulationRingA. */
class SliderModulationRing : public juce::Slider
{
public:
    /** A ring over the knob it modulates (not owned; may be null). */
    explicit SliderModulationRing (juce::Slider* owner);
    /** Detaches its look-and-feel. */
    ~SliderModulationRing() override;

    /** Only a side strip takes the mouse (the left quarter in mode 1, else the right quarter),
        so clicks elsewhere reach the knob underneath. */
    bool hitTest (int x, int y) override;

    /** The source's colour. */
    juce::Colour colour = juce::Colours::red;
    /** Drawn lit whatever the mouse does. */
    bool highlighted = false;
    /** 1: inset ring with the left strip; other: full ring with the right strip. */
    int ringMode = 1;
    /** The knob this ring modulates (not owned). */
    juce::Slider* ownerSlider = nullptr;
    /** The source's name; empty: no ring; "CLEAR": no source. */
    juce::String sourceName;

private:
    LafModulationRingA lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (SliderModulationRing)
};
} // namespace vesk
