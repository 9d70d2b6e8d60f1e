#include "AudioFileLoader.h"

#include "SoxrResampler.h"

#include <corpusmaker/soundfiles/LibrarySoundFile.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace corpusmaker
{
namespace
{
    constexpr int readChunkSamples = 1 << 16;

    using RateLoad = AudioFileLoader::RateLoad;

    bool tooLongToAnalyse (juce::int64 length)
    {
        return length >= std::numeric_limits<int>::max() / 2;
    }

    juce::int64 lengthAtRate (const juce::AudioFormatReader& reader, double rate)
    {
        return reader.sampleRate == rate ? reader.lengthInSamples : SoxrResampler::outputLength (reader.lengthInSamples, reader.sampleRate, rate);
    }

    void failAll (std::vector<RateLoad>& loads, AudioFileLoader::Outcome outcome, const juce::String& reason = {})
    {
        for (auto& load : loads)
            if (load.outcome == AudioFileLoader::Outcome::loaded)
                load = {outcome, reason};
    }

    // One pass over the file feeds every rate: the rate equal to the file's own is read straight
    // into its result, every other one through its own streaming converter.
    void readAtRates (juce::AudioFormatReader& reader, const std::vector<double>& rates, std::vector<SampleBuffer>& samples, std::vector<RateLoad>& loads, const std::function<bool()>& shouldStop)
    {
        const auto length = reader.lengthInSamples;
        std::vector<juce::int64> converted (rates.size(), 0);
        for (size_t i = 0; i < rates.size(); ++i)
        {
            converted[i] = lengthAtRate (reader, rates[i]);
            if (tooLongToAnalyse (length) || tooLongToAnalyse (converted[i]))
                loads[i] = {AudioFileLoader::Outcome::unreadable, "it is too long to analyse"};
        }

        // The only allocations that grow with the file: the results themselves.
        for (size_t i = 0; i < rates.size(); ++i)
            if (loads[i].outcome == AudioFileLoader::Outcome::loaded)
                samples[i].resize (static_cast<size_t> (converted[i]));

        std::vector<std::unique_ptr<SoxrResampler>> converters (rates.size());
        int direct = -1;
        for (size_t i = 0; i < rates.size(); ++i)
        {
            if (loads[i].outcome != AudioFileLoader::Outcome::loaded)
                continue;
            if (reader.sampleRate == rates[i] && direct < 0)
            {
                direct = static_cast<int> (i);
                continue;
            }
            converters[i] = std::make_unique<SoxrResampler> (reader.sampleRate, rates[i], samples[i].data(), converted[i]);
            if (!converters[i]->isValid())
            {
                converters[i].reset();
                loads[i] = {AudioFileLoader::Outcome::unreadable, "its sample rate cannot be converted"};
            }
        }

        const auto anyConverter = std::any_of (converters.begin(), converters.end(), [] (const auto& c)
                                               { return c != nullptr; });
        if (direct < 0 && !anyConverter)
            return;

        std::vector<float> block (direct < 0 ? static_cast<size_t> (readChunkSamples) : 0);
        for (juce::int64 start = 0; start < length; start += readChunkSamples)
        {
            if (shouldStop != nullptr && shouldStop())
                return failAll (loads, AudioFileLoader::Outcome::stopped);

            const auto count = static_cast<int> (std::min<juce::int64> (readChunkSamples, length - start));
            float* destination[] = {direct >= 0 ? samples[static_cast<size_t> (direct)].data() + start : block.data()};
            if (!reader.read (destination, 1, start, count))
                return failAll (loads, AudioFileLoader::Outcome::unreadable, "its sound data cannot be read");

            for (size_t i = 0; i < converters.size(); ++i)
            {
                if (converters[i] != nullptr && !converters[i]->push (destination[0], static_cast<size_t> (count)))
                {
                    converters[i].reset();
                    loads[i] = {AudioFileLoader::Outcome::unreadable, "its sample rate cannot be converted"};
                }
            }
        }

        for (size_t i = 0; i < converters.size(); ++i)
            if (converters[i] != nullptr && !converters[i]->finish())
                loads[i] = {AudioFileLoader::Outcome::unreadable, "its sample rate cannot be converted"};
    }

    // The file as the plug-in will read it; null with the reason when it cannot be read.
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::String& reason)
    {
        auto opened = LibrarySoundFile::open (file);
        reason = opened.whyNot;
        return std::move (opened.reader);
    }
} // namespace

bool AudioFileLoader::hasLoadableExtension (const juce::File& file)
{
    return LibrarySoundFile::hasSoundName (file.getFileName());
}

AudioFileLoader::Outcome AudioFileLoader::load (const juce::File& file, double rate, SampleBuffer& samples, const std::function<bool()>& shouldStop, juce::String* reason)
{
    std::vector<SampleBuffer> results (1);
    results[0].swap (samples); // keeps the caller's capacity
    const auto loads = loadAtRates (file, {rate}, results, shouldStop);
    samples.swap (results[0]);
    if (reason != nullptr)
        *reason = loads[0].reason;
    return loads[0].outcome;
}

std::vector<AudioFileLoader::RateLoad> AudioFileLoader::loadAtRates (const juce::File& file, const std::vector<double>& rates, std::vector<SampleBuffer>& samples, const std::function<bool()>& shouldStop)
{
    std::vector<RateLoad> loads (rates.size(), RateLoad{Outcome::loaded, {}});
    samples.resize (rates.size());
    for (auto& s : samples)
        s.resize (0);

    for (size_t i = 0; i < rates.size(); ++i)
        if (rates[i] <= 0.0)
            loads[i] = {Outcome::unreadable, "no rate to read it at"};

    try
    {
        juce::String reason;
        const auto reader = openReader (file, reason);
        if (reader == nullptr)
            failAll (loads, Outcome::unreadable, reason);
        else
            readAtRates (*reader, rates, samples, loads, shouldStop);
    }
    catch (const std::bad_alloc&)
    {
        // Give the memory back at once: the next file, or one rate alone, may be small enough.
        failAll (loads, Outcome::outOfMemory);
    }

    for (size_t i = 0; i < rates.size(); ++i)
    {
        if (loads[i].outcome == Outcome::outOfMemory)
            SampleBuffer().swap (samples[i]);
        else if (loads[i].outcome != Outcome::loaded)
            samples[i].clear();
    }
    // Rates that fitted are no use once another did not: the caller loads them one by one.
    if (std::any_of (loads.begin(), loads.end(), [] (const RateLoad& l)
                     { return l.outcome == Outcome::outOfMemory; }))
    {
        for (size_t i = 0; i < rates.size(); ++i)
        {
            SampleBuffer().swap (samples[i]);
            if (loads[i].outcome == Outcome::loaded)
                loads[i].outcome = Outcome::outOfMemory;
        }
    }
    return loads;
}

std::vector<int64_t> AudioFileLoader::bytesNeeded (const juce::File& file, const std::vector<double>& rates)
{
    std::vector<int64_t> bytes (rates.size(), 0);
    try
    {
        juce::String reason;
        const auto reader = openReader (file, reason);
        if (reader == nullptr)
            return bytes;
        for (size_t i = 0; i < rates.size(); ++i)
            if (rates[i] > 0.0)
                bytes[i] = std::max<int64_t> (0, lengthAtRate (*reader, rates[i])) * static_cast<int64_t> (sizeof (float));
    }
    catch (const std::bad_alloc&)
    {
    }
    return bytes;
}
} // namespace corpusmaker
