#include "ColourFromVar.h"

namespace vesk
{
juce::Colour colourFromVar (const juce::var& value)
{
    // Only a true 32-bit int is an ARGB value; opaque colours arrive negative.
    if (value.isInt())
        return juce::Colour ((juce::uint32) static_cast<int> (value));

    return juce::Colours::findColourForName (value.toString(), juce::Colours::white);
}
} // namespace vesk
