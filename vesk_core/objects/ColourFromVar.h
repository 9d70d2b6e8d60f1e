#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** The colour a bound value names: a 32-bit int as ARGB, else a JUCE colour name; white otherwise.
    Pure; callable from any thread. */
juce::Colour colourFromVar (const juce::var& value);
} // namespace vesk
