#include "AudioFileLoader.h"

#include "RegularFileInputStream.h"
#include "SoxrResampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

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

    // JUCE pads a PCM file whose data stops before its header says with silence; such a file is
    // damaged, and a forged header must not make us allocate gigabytes of zeros.
    bool holdsTheDataItClaims (const juce::AudioFormatReader& reader, const juce::String& extension, juce::int64 fileSize)
    {
        if (extension == ".ogg")
            return reader.lengthInSamples <= fileSize * 4096 + (1 << 20);

        const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels) * ((reader.bitsPerSample + 7) / 8);
        const auto smallestHeader = extension == ".wav" ? 44 : 54;
        return bytesPerFrame > 0 && reader.lengthInSamples <= (fileSize - smallestHeader) / bytesPerFrame;
    }

    void sanitise (float* samples, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            samples[i] = std::isfinite (samples[i]) ? std::clamp (samples[i], -largestMagnitude, largestMagnitude) : 0.0f;
    }

    AudioFileLoader::Outcome unreadable (juce::String* reason, const juce::String& text)
    {
        if (reason != nullptr)
            *reason = text;
        return AudioFileLoader::Outcome::unreadable;
    }

    AudioFileLoader::Outcome readAll (juce::AudioFormatReader& reader, double rate, std::vector<float>& samples, const std::function<bool()>& shouldStop, juce::String* reason)
    {
        const auto length = reader.lengthInSamples;
        const auto sameRate = reader.sampleRate == rate;
        const auto converted = sameRate ? length : SoxrResampler::outputLength (length, reader.sampleRate, rate);
        if (length >= std::numeric_limits<int>::max() / 2 || converted >= std::numeric_limits<int>::max() / 2)
            return unreadable (reason, "it is too long to analyse");

        // The only allocation that grows with the file: the result itself.
        samples.resize (static_cast<size_t> (converted));

        std::unique_ptr<SoxrResampler> converter;
        std::vector<float> block;
        if (!sameRate)
        {
            converter = std::make_unique<SoxrResampler> (reader.sampleRate, rate, samples.data(), converted);
            if (!converter->isValid())
                return unreadable (reason, "its sample rate cannot be converted");
            block.resize (readChunkSamples);
        }

        for (juce::int64 start = 0; start < length; start += readChunkSamples)
        {
            if (shouldStop != nullptr && shouldStop())
                return AudioFileLoader::Outcome::stopped;

            const auto count = static_cast<int> (std::min<juce::int64> (readChunkSamples, length - start));
            float* destination[] = {sameRate ? samples.data() + start : block.data()};
            if (!reader.read (destination, 1, start, count))
                return unreadable (reason, "its sound data cannot be read");
            sanitise (destination[0], static_cast<size_t> (count));
            if (converter != nullptr && !converter->push (block.data(), static_cast<size_t> (count)))
                return unreadable (reason, "its sample rate cannot be converted");
        }

        if (converter != nullptr && !converter->finish())
            return unreadable (reason, "its sample rate cannot be converted");
        return AudioFileLoader::Outcome::loaded;
    }
} // namespace

bool AudioFileLoader::hasUsableExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension.contains ("wav") || extension.contains ("aif") || extension.contains ("ogg");
}

bool AudioFileLoader::hasLoadableExtension (const juce::File& file)
{
    return formatFor (file.getFileExtension().toLowerCase()) != nullptr;
}

AudioFileLoader::Outcome AudioFileLoader::load (const juce::File& file, double rate, std::vector<float>& samples, const std::function<bool()>& shouldStop, juce::String* reason)
{
    samples.resize (0);
    const auto extension = file.getFileExtension().toLowerCase();
    auto format = formatFor (extension);
    if (format == nullptr)
        return unreadable (reason, juce::String ("only ") + loadableExtensionsText() + " files are read");
    if (rate <= 0.0)
        return unreadable (reason, "no rate to read it at");

    auto stream = std::make_unique<RegularFileInputStream> (file);
    if (!stream->openedOk())
        return unreadable (reason, stream->getError());

    const auto fileSize = stream->getTotalLength();
    try
    {
        // Unbuffered reads in the readers' small bites would cost more than the decoding.
        auto buffered = std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 18, true);
        // The reader takes the stream over (and deletes it when opening fails).
        const std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (buffered.release(), true));
        if (reader == nullptr)
            return unreadable (reason, {});
        if (reader->numChannels < 1 || reader->numChannels > static_cast<unsigned int> (maxChannels))
        {
            // JUCE reads the 16-bit channel count as signed: 65535 arrives sign-extended.
            const auto declared = reader->numChannels > 0xffffu ? (reader->numChannels & 0xffffu) : reader->numChannels;
            return unreadable (reason, "its header declares " + juce::String (declared) + " channels");
        }
        if (reader->sampleRate <= 0.0 || !std::isfinite (reader->sampleRate))
            return unreadable (reason, "its header declares no sample rate");
        if (reader->lengthInSamples < 0 || !holdsTheDataItClaims (*reader, extension, fileSize))
            return unreadable (reason, "it is shorter than its header says");

        const auto outcome = readAll (*reader, rate, samples, shouldStop, reason);
        if (outcome != Outcome::loaded)
            samples.clear();
        return outcome;
    }
    catch (const std::bad_alloc&)
    {
        // Give the memory back at once: the next file may be small enough.
        std::vector<float>().swap (samples);
        return Outcome::outOfMemory;
    }
}
} // namespace corpusmaker
