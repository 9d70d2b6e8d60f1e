#include <vantric/PreviewStream.h>

#include <algorithm>
#include <cstring>

namespace vantric
{

PreviewStream::PreviewStream (std::unique_ptr<juce::AudioFormatReader> reader, int readAheadSamples, juce::uint32 newRequestId, const juce::String& newPath)
    : numChannels (static_cast<int> (reader->numChannels))
    , fileRate (reader->sampleRate)
    , lengthInSamples (reader->lengthInSamples)
    , requestId (newRequestId)
    , path (newPath)
    , ringSize (std::max (readAheadSamples, decodeBlockSize) + 1)
    , ringLeft (static_cast<size_t> (ringSize), 0.0f)
    , ringRight (static_cast<size_t> (ringSize), 0.0f)
{
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    readerSource->setLooping (false);
}

PreviewStream::~PreviewStream() = default;

void PreviewStream::requestSeek (juce::int64 hostPosition, double hostRate) noexcept
{
    isAligned = false;
    requestedPosition.store (std::max<juce::int64> (0, hostPosition));
    requestedRate.store (hostRate);
    requestedSeek.fetch_add (1);
}

int PreviewStream::getNumReady() noexcept
{
    if (!isAligned)
    {
        const auto wanted = requestedSeek.load();
        if (wanted == 0 || answeredSeek.load (std::memory_order_acquire) != wanted)
            return 0;

        // Everything before this position belongs to an earlier seek.
        readPosition.store (seekStartPosition.load (std::memory_order_acquire), std::memory_order_release);
        isAligned = true;
    }

    const int write = writePosition.load (std::memory_order_acquire);
    const int read = readPosition.load (std::memory_order_relaxed);
    return write >= read ? write - read : write + ringSize - read;
}

int PreviewStream::read (float* left, float* right, int n) noexcept
{
    const int toRead = std::min (n, getNumReady());
    if (toRead <= 0)
        return 0;

    const int read = readPosition.load (std::memory_order_relaxed);
    const int first = std::min (toRead, ringSize - read);
    const int second = toRead - first;

    std::memcpy (left, ringLeft.data() + read, sizeof (float) * static_cast<size_t> (first));
    std::memcpy (right, ringRight.data() + read, sizeof (float) * static_cast<size_t> (first));

    if (second > 0)
    {
        std::memcpy (left + first, ringLeft.data(), sizeof (float) * static_cast<size_t> (second));
        std::memcpy (right + first, ringRight.data(), sizeof (float) * static_cast<size_t> (second));
    }

    int next = read + toRead;
    if (next >= ringSize)
        next -= ringSize;

    readPosition.store (next, std::memory_order_release);
    return toRead;
}

int PreviewStream::getRoom() const noexcept
{
    const int read = readPosition.load (std::memory_order_acquire);
    const int write = writePosition.load (std::memory_order_relaxed);
    return (read > write ? read - write : ringSize + read - write) - 1;
}

void PreviewStream::applySeek (juce::int64 hostPosition, double hostRate)
{
    // JUCE's transport source would post change messages from this thread and lock against the
    // audio thread; the reader source and resampler alone do the same work and touch neither.
    if (hostRate != preparedRate)
    {
        if (fileRate == hostRate)
        {
            // Equal rates skip the resampler so that the file's samples come out unchanged.
            resampler.reset();
            readerSource->prepareToPlay (decodeBlockSize, hostRate);
            transport = readerSource.get();
        }
        else
        {
            resampler = std::make_unique<juce::ResamplingAudioSource> (readerSource.get(), false, 2);
            resampler->setResamplingRatio (fileRate / hostRate);
            resampler->prepareToPlay (decodeBlockSize, hostRate);
            transport = resampler.get();
        }

        preparedRate = hostRate;
    }

    readerSource->setNextReadPosition (static_cast<juce::int64> (static_cast<double> (hostPosition) * fileRate / hostRate));

    if (resampler != nullptr)
        resampler->flushBuffers();
}

bool PreviewStream::fill()
{
    const auto wanted = requestedSeek.load();
    if (wanted == 0)
        return false;

    bool didWork = false;

    if (wanted != producedSeek)
    {
        const auto position = requestedPosition.load();
        const double rate = requestedRate.load();

        if (rate > 0.0)
            applySeek (position, rate);

        producedSeek = wanted;
        seekStartPosition.store (writePosition.load (std::memory_order_relaxed), std::memory_order_release);
        answeredSeek.store (wanted, std::memory_order_release);
        didWork = true;
    }

    if (transport == nullptr)
        return didWork;

    while (getRoom() >= decodeBlockSize && requestedSeek.load() == producedSeek)
    {
        const juce::AudioSourceChannelInfo info (&decodeBuffer, 0, decodeBlockSize);
        transport->getNextAudioBlock (info);

        // A mono file plays the same on both outputs.
        if (numChannels == 1)
            decodeBuffer.copyFrom (1, 0, decodeBuffer, 0, 0, decodeBlockSize);

        const int write = writePosition.load (std::memory_order_relaxed);
        const int first = std::min (decodeBlockSize, ringSize - write);
        const int second = decodeBlockSize - first;
        const float* left = decodeBuffer.getReadPointer (0);
        const float* right = decodeBuffer.getReadPointer (1);

        std::memcpy (ringLeft.data() + write, left, sizeof (float) * static_cast<size_t> (first));
        std::memcpy (ringRight.data() + write, right, sizeof (float) * static_cast<size_t> (first));

        if (second > 0)
        {
            std::memcpy (ringLeft.data(), left + first, sizeof (float) * static_cast<size_t> (second));
            std::memcpy (ringRight.data(), right + first, sizeof (float) * static_cast<size_t> (second));
        }

        int next = write + decodeBlockSize;
        if (next >= ringSize)
            next -= ringSize;

        writePosition.store (next, std::memory_order_release);
        didWork = true;
    }

    return didWork;
}

} // namespace vantric
