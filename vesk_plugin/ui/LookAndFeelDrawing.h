#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The shared look-and-feel's standard font with its height raised by extraHeight (13.5 + extra);
    takes and drops a reference on the shared look-and-feel around the query. */
juce::Font getSharedStandardFont (float extraHeight);

/** A recessed well: black (alpha 0.6) along the top and left edges, white (alpha 0.2) along the
    right and bottom edges, lines of the given thickness. */
void drawInsetBevel (juce::Graphics& g, juce::Rectangle<float> area, float thickness);

/** Sets (does not fill) a vertical gradient from the colour at the area's top to the colour with
    its brightness multiplied by factor at its bottom. */
void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, float factor);

/** Draws icon glyphs in the embedded icon face (height 14), centred in the area. */
void drawIconText (juce::Graphics& g, const juce::String& glyphs, juce::Rectangle<float> area, juce::Colour colour);
} // namespace vesk
