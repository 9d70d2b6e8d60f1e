#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

namespace vesk
{
/** Number reading for values that come from files: defined for every input, unlike casting a
    var (whose text and double conversions overflow an int on large numbers). */
struct VarNumbers
{
    /** The value as an int, saturating at the int range; text is read as an optional sign and
        digits; anything else (void, objects, NaN) reads as 0. */
    static int toInt (const juce::var& value) noexcept
    {
        if (value.isInt() || value.isBool())
            return static_cast<int> (value);

        if (value.isInt64())
            return clampToInt ((double) static_cast<juce::int64> (value));

        if (value.isDouble())
            return clampToInt (static_cast<double> (value));

        if (value.isString())
            return parseInt (value.toString());

        return 0;
    }

    /** The value as a double (text through JUCE's parser); void reads as 0. */
    static double toDouble (const juce::var& value) noexcept
    {
        return value.isString() ? value.toString().getDoubleValue() : static_cast<double> (value);
    }

private:
    static int clampToInt (double d) noexcept
    {
        if (std::isnan (d))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::trunc (d));
    }

    static int parseInt (const juce::String& text) noexcept
    {
        const auto trimmed = text.trimStart();
        auto p = trimmed.getCharPointer();
        bool negative = false;

        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        juce::int64 v = 0;

        while (juce::CharacterFunctions::isDigit (*p))
        {
            v = juce::jmin (v * 10 + (juce::int64) (p.getAndAdvance() - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
        }

        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), negative ? -v : v);
    }
};
} // namespace vesk
