#pragma once

#include "SampleBuffer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace corpusmaker
{
/** Reads the first channel of a WAV, AIFF or Ogg Vorbis file whole, at a chosen rate. */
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

    /** The most channels a header may declare; more means a damaged header, not a recording. */
    static constexpr int maxChannels = 1024;

    /** True when the lower-cased extension is exactly ".wav", ".aif" or ".ogg": the file can be loaded. */
    static bool hasLoadableExtension (const juce::File& file);

    /** The extensions that load, for messages: ".wav, .aif and .ogg". */
    static const char* loadableExtensionsText() noexcept { return ".wav, .aif and .ogg"; }

    /**
        Loads channel 0 of a regular file, converted to rate when the file's own rate differs
        (libsoxr, very-high quality, trunc (L x rate / fileRate) samples, converted block by block
        as it is read, so only the result is held whole). Non-finite samples become 0 and
        magnitudes are held within +-1000, so broken float files cannot overflow the features.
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
