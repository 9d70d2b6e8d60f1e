#include "PitchUtilities.h"

#include <cmath>

namespace vesk
{
namespace
{
    const char* const sharpNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

    // Input only; the flat sign is an upper-case B because the text is upper-cased first.
    const char* const flatNames[] = {"C", "DB", "D", "EB", "E", "F", "GB", "G", "AB", "A", "BB", "B"};

    double noteToFrequency (double note) noexcept
    {
        return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
    }

    // Reads an optional sign and the digits that follow; saturates rather than overflowing,
    // since anything beyond two digits is out of range anyway.
    int readOctave (const juce::String& octaveText, bool& hasDigit) noexcept
    {
        auto p = octaveText.getCharPointer();
        bool negative = false;

        if (*p == '-')
        {
            negative = true;
            ++p;
        }

        int value = 0;
        hasDigit = false;

        while (juce::CharacterFunctions::isDigit (*p))
        {
            hasDigit = true;
            value = juce::jmin (value * 10 + (int) (*p - '0'), 1000);
            ++p;
        }

        return negative ? -value : value;
    }
} // namespace

double getExactMidiNote (double frequencyHz) noexcept
{
    if (!std::isfinite (frequencyHz) || frequencyHz <= 0.0)
        return 0.0;

    // For positive finite doubles this stays within about +-13,000, so every int
    // conversion below is defined.
    return 12.0 * (std::log2 (frequencyHz) - std::log2 (440.0)) + 69.0;
}

int getMidiNote (double frequencyHz) noexcept
{
    return (int) std::floor (getExactMidiNote (frequencyHz) + 0.5);
}

int getOctave (double frequencyHz) noexcept
{
    return getMidiNote (frequencyHz) / 12 - 1;
}

int getCentsOffset (double frequencyHz) noexcept
{
    const auto exact = getExactMidiNote (frequencyHz);
    const auto nearest = std::floor (exact + 0.5);
    return std::abs ((int) std::floor ((exact - nearest) * 100.0 + 0.5));
}

juce::String getMidiNoteName (int note)
{
    // Floor division keeps the pitch class in 0..11 for negative notes too.
    const auto wide = (juce::int64) note;
    const auto pitchClass = ((wide % 12) + 12) % 12;
    const auto octave = (wide - pitchClass) / 12 - 1;
    return juce::String (sharpNames[pitchClass]) + juce::String (octave);
}

bool parseNoteName (double& frequencyHz, const juce::String& text)
{
    const auto kept = text.toUpperCase().retainCharacters ("ABCDEFG#b-0123456789");
    const auto octaveText = kept.retainCharacters ("-0123456789");

    bool hasDigit = false;
    auto octave = readOctave (octaveText, hasDigit);

    if (!hasDigit || octave < -1 || octave > 9)
        octave = getOctave (frequencyHz);

    const auto name = kept.dropLastCharacters (octaveText.length());

    for (int i = 0; i < 12; ++i)
    {
        if (name == sharpNames[i] || name == flatNames[i])
        {
            frequencyHz = noteToFrequency ((double) (i + 12 * (octave + 1)));
            return true;
        }
    }

    return false;
}
} // namespace vesk
