/*
 * Small drawing helpers that borrow the shared look-and-feel or embedded assets just for the
 * length of a call.
 */
#include "LookAndFeelDrawing.h"

#include <vesk_plugin/common/LookAndFeelVK.h>
#include <vesk_plugin/ui/EmbeddedAssets.h>

namespace vesk
{
juce::Font getSharedStandardFont (float extraHeight)
{
    // If nobody else holds the look-and-feel, it is created here and freed on return; the font is
    // returned by value and outlives it.
    const juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;
    const auto font = lookAndFeel->getStandardFont();
    return font.withHeight (font.getHeight() + extraHeight);
}

void drawInsetBevel (juce::Graphics& g, juce::Rectangle<float> r, float thickness)
{
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawLine (r.getX(), r.getY(), r.getRight(), r.getY(), thickness);
    g.drawLine (r.getX(), r.getY(), r.getX(), r.getBottom(), thickness);

    g.setColour (juce::Colours::white.withAlpha (0.2f));
    // Stops half a thickness short, where the bottom line's upper edge runs, so the translucent
    // white is not laid twice in that corner. At thickness 2 it ends 1 above the bottom.
    g.drawLine (r.getRight(), r.getY(), r.getRight(), r.getBottom() - thickness / 2.0f, thickness);
    g.drawLine (r.getX(), r.getBottom(), r.getRight(), r.getBottom(), thickness);
}

void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, float factor)
{
    g.setGradientFill (juce::ColourGradient (colour, 0.0f, (float) area.getY(), colour.withMultipliedBrightness (factor), 0.0f, (float) (area.getY() + area.getHeight()), false));
}

void drawIconText (juce::Graphics& g, const juce::String& glyphs, juce::Rectangle<float> area, juce::Colour colour)
{
    const juce::SharedResourcePointer<EmbeddedAssets> assets;
    // Restores the caller's font and colour on return.
    const juce::Graphics::ScopedSaveState state (g);
    g.setFont (juce::Font (assets->flaticon).withHeight (14.0f));
    g.setColour (colour);
    g.drawText (glyphs, area, juce::Justification::centred, false);
}
} // namespace vesk
