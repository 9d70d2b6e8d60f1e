#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The library list's scroll bar: a rounded 0xff424c58 thumb inset by a quarter of the bar's
    thickness, with a slightly contrasting outline; no track. Message thread. */
class TessivScrollBarLAF : public juce::LookAndFeel_V3
{
public:
    TessivScrollBarLAF() = default;

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (TessivScrollBarLAF)
};
