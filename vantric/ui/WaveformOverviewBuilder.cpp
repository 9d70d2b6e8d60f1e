#include "WaveformOverviewBuilder.h"

namespace vantric
{
namespace
{
    constexpr juce::int64 mostPointsOfAllChannels = 1 << 21;

    // A block of a few hundred kilobytes stays in the processor's cache between its decoding and
    // its peaks, and is read in well under a millisecond, so cancel() is heard at once. A block
    // holds whole overview points: a point split between two blocks would keep only its second
    // part.
    int blockFramesFor (int channels, int samplesPerPoint)
    {
        int frames = 1 << 15;

        while (frames > samplesPerPoint && (juce::int64) frames * channels > (1 << 18))
            frames >>= 1;

        return juce::jmax (frames, samplesPerPoint);
    }
} // namespace

WaveformOverviewBuilder::WaveformOverviewBuilder (std::unique_ptr<juce::AudioFormatReader> readerToUse,
                                                  juce::AudioFormatManager& formats,
                                                  juce::AudioThumbnailCache& cache,
                                                  std::function<void()> onStoppedToUse)
    : reader (std::move (readerToUse))
    , lengthInFrames (reader->lengthInSamples)
    , numChannels ((int) reader->numChannels)
    , sampleRate (reader->sampleRate)
    , blockFrames (blockFramesFor (numChannels, samplesPerPointFor (lengthInFrames, numChannels)))
    , overview (std::make_unique<juce::AudioThumbnail> (samplesPerPointFor (lengthInFrames, numChannels), formats, cache))
    , onStopped (std::move (onStoppedToUse))
{
}

WaveformOverviewBuilder::~WaveformOverviewBuilder() = default;

void WaveformOverviewBuilder::cancel()
{
    cancelled = true;
    cancelledEvent.signal();
}

bool WaveformOverviewBuilder::waitUntilCancelled (int timeoutMs)
{
    return cancelledEvent.wait ((double) timeoutMs);
}

std::unique_ptr<juce::AudioThumbnail> WaveformOverviewBuilder::takeOverview()
{
    if (!finished)
        return {};

    return std::move (overview);
}

int WaveformOverviewBuilder::samplesPerPointFor (juce::int64 frames, int channels)
{
    int samplesPerPoint = 32;

    while (samplesPerPoint < (1 << 30) && (frames / samplesPerPoint + 1) * juce::jmax (1, channels) > mostPointsOfAllChannels)
        samplesPerPoint *= 2;

    return samplesPerPoint;
}

int WaveformOverviewBuilder::useTimeSlice()
{
    if (stopped)
        return -1;

    read();
    reader.reset();
    stopped = true;

    if (onStopped)
        onStopped();

    return -1;
}

void WaveformOverviewBuilder::read()
{
    if (cancelled)
        return;

    // The overview's points and one block are all the memory a sound of any length takes.
    overview->reset (numChannels, sampleRate, lengthInFrames);
    juce::AudioBuffer<float> block (numChannels, (int) juce::jmin ((juce::int64) blockFrames, lengthInFrames));

    for (juce::int64 start = 0; start < lengthInFrames; start += blockFrames)
    {
        if (cancelled)
            return;

        const auto count = (int) juce::jmin ((juce::int64) blockFrames, lengthInFrames - start);
        reader->read (&block, 0, count, start, true, true);
        overview->addBlock (start, block, 0, count);
        framesRead = start + count;

        if (blockObserver)
            blockObserver (*this);
    }

    finished = !cancelled;
}
} // namespace vantric
