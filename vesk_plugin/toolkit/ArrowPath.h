#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** A closed triangle pointing up (0), down (1), left (2) or right (3) that fills the rectangle;
    any other direction gives an empty path. */
juce::Path makeArrowPath (int direction, float x, float y, float w, float h);

/** The same for a rectangle. */
juce::Path makeArrowPath (int direction, juce::Rectangle<float> area);
} // namespace vesk
