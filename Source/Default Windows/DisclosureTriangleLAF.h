#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset manager tree's look: white disclosure triangles with a soft edge (27 x 29 closed,
    27 x 28 open), stretched over the area the tree gives them. */
class DisclosureTriangleLAF : public juce::LookAndFeel_V3
{
public:
    DisclosureTriangleLAF();
    ~DisclosureTriangleLAF() override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    /** The triangle pointing right. */
    const juce::Image& getClosedTriangle() const noexcept { return closedTriangle; }
    /** The triangle pointing down. */
    const juce::Image& getOpenTriangle() const noexcept { return openTriangle; }

private:
    juce::Image closedTriangle;
    juce::Image openTriangle;

    JUCE_DECLARE_NON_COPYABLE (DisclosureTriangleLAF)
};
