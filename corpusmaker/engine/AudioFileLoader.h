#pragma once

#include <juce_core/juce_core.h>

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
        unreadable,
        stopped
    };

    /** True when the lower-cased extension contains "wav", "aif" or "ogg": the file counts as a sound of the folder. */
    static bool hasUsableExtension (const juce::File& file);

    /** True when the lower-cased extension is exactly ".wav", ".aif" or ".ogg": the file can be loaded. */
    static bool hasLoadableExtension (const juce::File& file);

    /**
        Loads channel 0, converted to rate when the file's own rate differs (libsoxr, very-high quality,
        trunc (L x rate / fileRate) samples). Non-finite samples become 0 and magnitudes are held
        within +-1000, so broken float files cannot overflow the features. shouldStop is checked
        between chunks of reading and converting.
    */
    static Outcome load (const juce::File& file, double rate, std::vector<float>& samples, const std::function<bool()>& shouldStop = {});
};
} // namespace corpusmaker
