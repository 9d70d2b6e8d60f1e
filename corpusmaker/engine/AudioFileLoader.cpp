#include "AudioFileLoader.h"

#include "SoxrResampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

    void sanitise (std::vector<float>& samples)
    {
        for (auto& x : samples)
            x = std::isfinite (x) ? std::clamp (x, -largestMagnitude, largestMagnitude) : 0.0f;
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

AudioFileLoader::Outcome AudioFileLoader::load (const juce::File& file, double rate, std::vector<float>& samples, const std::function<bool()>& shouldStop)
{
    samples.resize (0);
    const auto extension = file.getFileExtension().toLowerCase();
    auto format = formatFor (extension);
    if (format == nullptr || rate <= 0.0)
        return Outcome::unreadable;

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return Outcome::unreadable;

    const auto fileSize = stream->getTotalLength();
    // JUCE's file streams are unbuffered and its readers take small bites: buffer them.
    auto buffered = std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 18, true);
    // The reader takes the stream over (and deletes it when opening fails).
    const std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (buffered.release(), true));
    if (reader == nullptr || reader->numChannels < 1 || reader->sampleRate <= 0.0 || reader->lengthInSamples < 0
        || !holdsTheDataItClaims (*reader, extension, fileSize))
        return Outcome::unreadable;

    const auto length = reader->lengthInSamples;
    const auto converted = reader->sampleRate == rate ? length : SoxrResampler::outputLength (length, reader->sampleRate, rate);
    if (length >= std::numeric_limits<int>::max() / 2 || converted >= std::numeric_limits<int>::max() / 2)
        return Outcome::unreadable;

    // Reused from file to file: fresh pages for every file cost more than the reading itself.
    thread_local std::vector<float> source;
    source.resize (static_cast<size_t> (length));
    for (juce::int64 start = 0; start < length; start += readChunkSamples)
    {
        if (shouldStop != nullptr && shouldStop())
            return Outcome::stopped;

        float* destination[] = {source.data() + start};
        const auto count = static_cast<int> (std::min<juce::int64> (readChunkSamples, length - start));
        if (!reader->read (destination, 1, start, count))
            return Outcome::unreadable;
    }
    sanitise (source);

    if (reader->sampleRate == rate)
    {
        samples.swap (source);
        return Outcome::loaded;
    }

    if (!SoxrResampler::resample (source.data(), length, reader->sampleRate, rate, samples, shouldStop))
    {
        samples.clear();
        return shouldStop != nullptr && shouldStop() ? Outcome::stopped : Outcome::unreadable;
    }
    return Outcome::loaded;
}
} // namespace corpusmaker
