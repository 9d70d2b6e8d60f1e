#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk::EnvSequence
{
/** The groove a step sequence's lengths come from: divisions of a 4-quarter-note bar and a swing
    share. A plain value record. */
struct Groove
{
    juce::String handle{"1/16"};
    juce::String description{"1/16"};
    int divisions = 16;
    double swing = 0.5;
    double position = 0.0; // running, then total, length while lengths are assigned
    int counter = 0;       // running, then total, step count while lengths are assigned
    double oddLength = 0.25;
    double evenLength = 0.25;

    /** Reads "handle", "description", "divisions" and "swing" and computes the two lengths; a
        groove without usable divisions (0, negative) or swing gives lengths of 0.25, never inf or nan. */
    static Groove fromValueTree (const juce::ValueTree& node);

    /** Writes "handle", "divisions", "description" and "swing", in that order. */
    void writeTo (juce::ValueTree& node) const;

    /** Sets the odd and even lengths from divisions and swing, guarded as fromValueTree says. */
    void computeLengths() noexcept;
};
} // namespace vesk::EnvSequence
