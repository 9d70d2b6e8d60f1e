#include "AudioFileLoader.h"

#include "RegularFileInputStream.h"
#include "SoxrResampler.h"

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
    constexpr float largestMagnitude = 1000.0f;

    std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
    {
        if (extension == ".wav")
            return std::make_unique<juce::WavAudioFormat>();
        if (extension == ".aif")
            return std::make_unique<juce::AiffAudioFormat>();
        if (extension == ".ogg")
            return std::make_unique<juce::OggVorbisAudioFormat>();
        return nullptr;
    }

    // The formats a file is read by: its extension's first, then the others, since a file's
    // content says what it is (an AIFF file named ".wav" is read as AIFF, as the plug-in reads it).
    std::vector<juce::String> formatsToTry (const juce::String& extension)
    {
        std::vector<juce::String> order{extension};
        for (const auto* other : {".wav", ".aif", ".ogg"})
            if (extension != other)
                order.emplace_back (other);
        return order;
    }

    // JUCE pads a PCM file whose data stops before its header says with silence; such a file is
    // damaged, and a forged header must not make us allocate gigabytes of zeros.
    bool holdsTheDataItClaims (const juce::AudioFormatReader& reader, const juce::String& format, juce::int64 fileSize)
    {
        if (format == ".ogg")
            return reader.lengthInSamples <= fileSize * 4096 + (1 << 20);

        const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels) * ((reader.bitsPerSample + 7) / 8);
        const auto smallestHeader = format == ".wav" ? 44 : 54;
        return bytesPerFrame > 0 && reader.lengthInSamples <= (fileSize - smallestHeader) / bytesPerFrame;
    }

    void sanitise (float* samples, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            samples[i] = std::isfinite (samples[i]) ? std::clamp (samples[i], -largestMagnitude, largestMagnitude) : 0.0f;
    }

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
            sanitise (destination[0], static_cast<size_t> (count));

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

    // Opens the file and checks its header; null with the reason when it cannot be read.
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::String& reason)
    {
        const auto extension = file.getFileExtension().toLowerCase();
        if (formatFor (extension) == nullptr)
        {
            reason = juce::String ("only ") + AudioFileLoader::loadableExtensionsText() + " files are read";
            return nullptr;
        }

        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::String readAs;
        juce::int64 fileSize = 0;
        for (const auto& candidate : formatsToTry (extension))
        {
            auto stream = std::make_unique<RegularFileInputStream> (file);
            if (!stream->openedOk())
            {
                reason = stream->getError();
                return nullptr;
            }
            fileSize = stream->getTotalLength();
            // Unbuffered reads in the readers' small bites would cost more than the decoding.
            auto buffered = std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 18, true);
            // The reader takes the stream over (and deletes it when opening fails).
            reader.reset (formatFor (candidate)->createReaderFor (buffered.release(), true));
            if (reader != nullptr)
            {
                readAs = candidate;
                break;
            }
        }
        if (reader == nullptr)
        {
            reason = {};
            return nullptr;
        }
        if (reader->numChannels < 1 || reader->numChannels > static_cast<unsigned int> (AudioFileLoader::maxChannels))
        {
            // JUCE reads the 16-bit channel count as signed: 65535 arrives sign-extended.
            const auto declared = reader->numChannels > 0xffffu ? (reader->numChannels & 0xffffu) : reader->numChannels;
            reason = "its header declares " + juce::String (declared) + " channels";
            return nullptr;
        }
        if (reader->sampleRate <= 0.0 || !std::isfinite (reader->sampleRate))
        {
            reason = "its header declares no sample rate";
            return nullptr;
        }
        if (reader->lengthInSamples < 0 || !holdsTheDataItClaims (*reader, readAs, fileSize))
        {
            reason = "it is shorter than its header says";
            return nullptr;
        }
        return reader;
    }
} // namespace

bool AudioFileLoader::hasLoadableExtension (const juce::File& file)
{
    return formatFor (file.getFileExtension().toLowerCase()) != nullptr;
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
