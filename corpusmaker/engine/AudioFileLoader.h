#pragma once

#include "SampleBuffer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace corpusmaker
{
/** Reads the first channel of a library's sound file whole, at a chosen rate, by the rule the
    plug-in reads it by (LibrarySoundFile). */
class AudioFileLoader
{
public:
    enum class Outcome
    {
        loaded,
        unreadable, // see the reason
        outOfMemory,
        stopped
    };

    /** True when the file's name is one of a library's sounds (LibrarySoundFile::hasSoundName). */
    static bool hasLoadableExtension (const juce::File& file);

    /**
        Loads channel 0 of a regular file, converted to rate when the file's own rate differs
        (libsoxr, very-high quality, trunc (L x rate / fileRate) samples, converted block by block
        as it is read, so only the result is held whole), each sample as LibrarySoundFile::tidy
        makes it.
        shouldStop is checked between blocks. When the file cannot be read, reason (if given)
        says why, in words for a warning line; an allocation that fails gives outOfMemory.
    */
    static Outcome load (const juce::File& file, double rate, SampleBuffer& samples, const std::function<bool()>& shouldStop = {}, juce::String* reason = nullptr);

    /** How the load at one rate ended; reason says why a file could not be read. */
    struct RateLoad
    {
        Outcome outcome = Outcome::unreadable;
        juce::String reason;
    };

    /**
        load at several rates with one decoding of the file: samples[i] (resized to rates.size())
        receives channel 0 at rates[i], each exactly as load gives it. The results are allocated all
        at once; when they do not fit, every rate is outOfMemory (load each alone then). A failure of
        the file itself fails every rate alike.
    */
    static std::vector<RateLoad> loadAtRates (const juce::File& file, const std::vector<double>& rates, std::vector<SampleBuffer>& samples, const std::function<bool()>& shouldStop = {});

    /**
        The bytes that loadAtRates would allocate for the file's samples at each of rates, read from
        its header; 0 when the header does not open (the load then fails without allocating).
    */
    static std::vector<int64_t> bytesNeeded (const juce::File& file, const std::vector<double>& rates);
};
} // namespace corpusmaker
