/*
 * Paints the whole backdrop on each repaint and keeps no state: base gradient first, then edge
 * shading, then the two lines on top.
 */
#include "XmlPluginBackground.h"

#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

namespace vesk
{
VESK_REGISTER_XML_COMPONENT (XmlPluginBackground, "plugin_background");

XmlPluginBackground::XmlPluginBackground (ObjConfig& configToUse)
    : XmlComponentInterface (configToUse)
{
}

void XmlPluginBackground::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Colour base (0xff2e2d2c);

    // The change lies in the middle half: at h = 400 the base colour holds down to 100, then
    // darkens to 60% brightness at 300 and stays there.
    g.setGradientFill (juce::ColourGradient (base, 0.0f, (float) (h / 4), base.withMultipliedBrightness (0.6f), 0.0f, (float) (3 * h / 4), false));
    g.fillAll();

    const auto dark = juce::Colours::black.withAlpha (0.8f);
    const auto clear = juce::Colours::black.withAlpha (0.0f);
    const auto fw = (float) w, fh = (float) h;
    constexpr float depth = 8.0f;

    // Each edge fades from 80% black to clear over 8 pixels. The strips overlap in the corners,
    // which therefore come out darker than the sides.
    g.setGradientFill (juce::ColourGradient (dark, 0.0f, 0.0f, clear, depth, 0.0f, false));
    g.fillRect (0.0f, 0.0f, depth, fh);
    g.setGradientFill (juce::ColourGradient (dark, fw, 0.0f, clear, fw - depth, 0.0f, false));
    g.fillRect (fw - depth, 0.0f, depth, fh);
    g.setGradientFill (juce::ColourGradient (dark, 0.0f, 0.0f, clear, 0.0f, depth, false));
    g.fillRect (0.0f, 0.0f, fw, depth);
    g.setGradientFill (juce::ColourGradient (dark, 0.0f, fh, clear, 0.0f, fh - depth, false));
    g.fillRect (0.0f, fh - depth, fw, depth);

    g.setColour (juce::Colour (0xff808080).withAlpha (0.4f));
    g.drawLine (0.0f, 5.5f, fw, 5.5f);
    g.drawLine (0.0f, fh - 5.5f, fw, fh - 5.5f);
}
} // namespace vesk
