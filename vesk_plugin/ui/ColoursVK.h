#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** The framework's palette. */
struct ColoursVK
{
    /** Bright text, highlighted labels, outlines. */
    static inline const juce::Colour text{0xffe0e0e0};
    /** Normal label text, the base of button faces. */
    static inline const juce::Colour textDim{0xffa0a0a0};
    /** Dark panel fill. */
    static inline const juce::Colour panel{0xff3a3232};
    /** Window and slider background. */
    static inline const juce::Colour background{0xff2e2d2c};
};
} // namespace vesk
