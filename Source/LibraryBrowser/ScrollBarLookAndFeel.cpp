#include "ScrollBarLookAndFeel.h"

#include "LibraryBrowserArtwork.h"

ScrollBarLookAndFeel::ScrollBarLookAndFeel()
    : thumbTopImage (library_browser::loadEmbeddedImage ("file_scroll_thumb_top_40x20.png"))
    , thumbMiddleImage (library_browser::loadEmbeddedImage ("file_scroll_thumb_middle_40x20.png"))
    , thumbBottomImage (library_browser::loadEmbeddedImage ("file_scroll_thumb_bottom_40x20.png"))
{
}

void ScrollBarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int, int width, int height, bool, int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (juce::Colour (0xffffffff));
    g.drawRoundedRectangle ((float) x + 0.25f * (float) width, 5.0f, 0.5f * (float) width, (float) height - 10.0f, 3.0f, 0.5f);

    if (thumbSize == height)
        return;

    const auto draw = [&g] (const juce::Image& image, int ix, int iy, int iw, int ih)
    {
        if (image.isValid() && iw > 0 && ih > 0)
            g.drawImage (image, juce::Rectangle<int> (ix, iy, iw, ih).toFloat(), juce::RectanglePlacement::stretchToFit);
    };

    draw (thumbTopImage, x, thumbStart, width, capHeight);
    draw (thumbMiddleImage, x, thumbStart + capHeight, width, juce::jmax (0, thumbSize - 2 * capHeight));
    draw (thumbBottomImage, x, thumbStart + thumbSize - capHeight, width, capHeight);
}
