#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantric
{
/** The colour with an alpha given as a fraction, written as the byte (int) (alpha x 255.996):
    0.7 is 0xb3 and 0.1 is 0x19 (JUCE's own withAlpha rounds these to 0xb2 and 0x1a). */
inline juce::Colour withAlphaOf (juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, (int) (alpha * 255.996f)));
}
} // namespace vantric
