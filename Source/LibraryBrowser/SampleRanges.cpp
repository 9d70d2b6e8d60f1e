#include "SampleRanges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace library_browser
{
namespace
{
    float finiteOrZero (float value) noexcept
    {
        return std::isfinite (value) ? value : 0.0f;
    }

    float readNumber (const juce::String& text)
    {
        return finiteOrZero (text.trim().getFloatValue());
    }
} // namespace

SampleRange clampSampleRange (float start, float end) noexcept
{
    const auto s = juce::jlimit (0.0f, 1.0f, finiteOrZero (start));
    return {s, juce::jmax (s, juce::jmin (1.0f, finiteOrZero (end)))};
}

std::vector<SampleRange> parseSampleRanges (const juce::String& text, int numberOfSounds)
{
    std::vector<SampleRange> ranges;
    ranges.reserve ((size_t) juce::jmax (0, numberOfSounds));
    // The rest of the text starts at byte `from`: walking the bytes keeps a long list linear.
    const auto bytes = text.toStdString();
    size_t from = 0;

    for (int i = 0; i < numberOfSounds; ++i)
    {
        if (from >= bytes.size())
        {
            ranges.push_back ({0.0f, 0.0f});
            continue;
        }

        const auto comma = std::min (bytes.find (',', from), bytes.size());
        const auto token = juce::String::fromUTF8 (bytes.data() + from, (int) (comma - from)).trim();
        from = comma + 1;

        // A leading minus is the separator: "-0.2-1" reads as (0, 0.2).
        const auto dash = token.indexOfChar ('-');
        const auto start = readNumber (dash < 0 ? token : token.substring (0, dash));
        const auto end = dash < 0 ? 0.0f : readNumber (token.substring (dash + 1));
        ranges.push_back (clampSampleRange (start, end));
    }

    return ranges;
}

juce::String formatRangeNumber (float value)
{
    const auto v = (double) finiteOrZero (value);

    if (v == 0.0)
        return "0";

    // Six significant digits in fixed notation, trailing zeros dropped.
    const auto magnitude = (int) std::floor (std::log10 (std::abs (v)));
    const auto decimals = juce::jlimit (0, 20, 5 - magnitude);
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, v);
    juce::String text (buffer);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text == "-0" ? juce::String ("0") : text;
}

juce::String formatSampleRanges (const std::vector<SampleRange>& ranges)
{
    juce::String text;
    text.preallocateBytes (ranges.size() * 8);

    for (size_t i = 0; i < ranges.size(); ++i)
    {
        if (i > 0)
            text << ",";
        text << formatRangeNumber (ranges[i].start) << "-" << formatRangeNumber (ranges[i].end);
    }

    return text;
}
} // namespace library_browser
