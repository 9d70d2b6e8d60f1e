#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace sonaplex::test
{
/** One sound file of the table writePipedSoundFiles makes. */
struct PipedSoundFile
{
    juce::String name;
    bool isWhole = true;         // false for the one truly cut short: damaged
    std::vector<float> expected; // for a whole one: its first channel as a whole reading gives it
};

/**
    Writes into folder the WAV and AIFF files whose headers a writer to a pipe leaves: sox's own,
    written through a pipe, and hand-written headers with the placeholder lengths 0xffffffff,
    0x7ffff000 and 0, beside an exact length, an odd byte count, and a real length the file falls
    short of. Each whole one's samples are what JUCE reads from the same sound with a real header
    (sox's written to a regular file in scratch, the hand-written ones' own samples). Empty when
    sox fails.
*/
std::vector<PipedSoundFile> writePipedSoundFiles (const juce::File& folder, const juce::File& scratch);
} // namespace sonaplex::test
