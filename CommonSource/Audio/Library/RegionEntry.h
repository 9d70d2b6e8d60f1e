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

    /**
        The region string of a library node's play states ("1"/"0" per sound) and start-end
        positions, walked in step: a "1" takes its position when it has a "-" (else "0-0"), a "0"
        gives "0-0", other tokens nothing. Empty for no play states or "no file loaded".
        Any length; the loader builds it, never the audio thread.
    */
    static juce::String buildList (const juce::String& playStates, const juce::String& positions);
};
} // namespace sonaplex::audio
