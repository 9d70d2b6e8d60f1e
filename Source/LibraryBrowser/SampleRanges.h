#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace library_browser
{
/** One sound's start and end as fractions of its length. */
struct SampleRange
{
    float start = 0.0f;
    float end = 1.0f;

    bool operator== (const SampleRange& other) const noexcept { return start == other.start && end == other.end; }
};

/** The range clamped to [0, 1] with start <= end; NaN and infinite values read as 0. */
SampleRange clampSampleRange (float start, float end) noexcept;

/** Reads a ranges text ("s-e,s-e,..."): one range per sound, token by token. A token's start is
    the number before its first "-", its end the number after it (unreadable, NaN or infinite
    numbers read 0); start is clamped to [0, 1] and end to [start, 1]. Sounds without a token get
    (0, 0). */
std::vector<SampleRange> parseSampleRanges (const juce::String& text, int numberOfSounds);

/** The ranges text: "start-end" per sound joined by ",", numbers in plain decimals with at most
    6 significant digits (0.25, 1, 0.333333); "" for no sounds. */
juce::String formatSampleRanges (const std::vector<SampleRange>& ranges);

/** One number as the ranges text writes it; never in exponent form (its "-" would split the token). */
juce::String formatRangeNumber (float value);
} // namespace library_browser
