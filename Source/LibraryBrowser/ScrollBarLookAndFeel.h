#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The sound list's scroll bar: a thin white rounded outline as the track, and a thumb drawn from
    three grey pieces (top cap, stretched middle, bottom cap). Message thread. */
class ScrollBarLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** Loads the three 40 x 20 thumb pieces. */
    ScrollBarLookAndFeel();

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    /** The height of the thumb's caps. */
    static constexpr int capHeight = 10;

private:
    juce::Image thumbTopImage, thumbMiddleImage, thumbBottomImage;

    JUCE_DECLARE_NON_COPYABLE (ScrollBarLookAndFeel)
};
