#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace sonaplex::audio
{
/** One entry of a region string: whether the sound plays and the part of it (fractions 0..1) that does. */
struct RegionEntry
{
    bool included = true;
    float start = 0.0f;
    float end = 1.0f;

    /**
        Parses "s-e,s-e,..." (one entry per sound in file-list order); parsing stops at the first
        entry without "-"; start is clamped to 0..1, end to start..1; "0-0" excludes a sound.
    */
    static std::vector<RegionEntry> parseList (const juce::String& regionString);
};
} // namespace sonaplex::audio
