/*
 * Checks how a var becomes a colour: a 32-bit int is read as ARGB, a known colour name is looked
 * up regardless of case and outer blanks, and the other inputs tested give opaque white.
 */
#include <vesk_core/objects/ColourFromVar.h>

#include <gtest/gtest.h>

namespace
{
struct ColourCase
{
    const char* what;
    juce::var value;
    juce::uint32 argb;
};

TEST (ColourFromVarTest, ConvertsIntsAndColourNamesAndFallsBackToWhite)
{
    // -16711936 is 0xff00ff00 as a signed int. The same number as a double or 64-bit int gives
    // white, so the var's type matters, not just its value. Zero is a valid colour, not a
    // fallback.
    const ColourCase cases[] = {
        {"opaque green int", juce::var (-16711936), 0xff00ff00},
        {"translucent int", juce::var (0x40102030), 0x40102030},
        {"zero int is transparent black", juce::var (0), 0x00000000},
        {"name", juce::var ("red"), juce::Colours::red.getARGB()},
        {"name, mixed case and blanks", juce::var ("  ReD "), juce::Colours::red.getARGB()},
        {"another name", juce::var ("cornflowerblue"), juce::Colours::cornflowerblue.getARGB()},
        {"hex text", juce::var ("#ff0000"), 0xffffffff},
        {"bare hex text", juce::var ("ff00ff00"), 0xffffffff},
        {"double", juce::var (-16711936.0), 0xffffffff},
        {"64-bit int", juce::var ((juce::int64) -16711936), 0xffffffff},
        {"bool", juce::var (true), 0xffffffff},
        {"void", juce::var(), 0xffffffff},
        {"empty text", juce::var (""), 0xffffffff},
    };

    for (const auto& c : cases)
        EXPECT_EQ (vesk::colourFromVar (c.value).getARGB(), c.argb) << c.what;
}
} // namespace
