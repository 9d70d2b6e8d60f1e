#include "AudioSnapshotStream.h"

namespace vesk
{
AudioSnapshotStream::AudioSnapshotStream (int capacityBytes)
    : fifo (capacityBytes)
    , buffer ((size_t) capacityBytes * 2, true)
{
}

bool AudioSnapshotStream::pushBlock (const juce::AudioBuffer<float>& block) noexcept
{
    const std::int32_t numChannels = block.getNumChannels();
    const std::int32_t numSamples = block.getNumSamples();
    const auto channelBytes = (int) sizeof (float) * numSamples;
    const auto size = headerBytes + channelBytes * numChannels;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (size, start1, size1, start2, size2);

    if (size1 + size2 < size)
        return false;

    auto* destination = buffer.get() + start1;
    std::memcpy (destination, &numChannels, sizeof (numChannels));
    std::memcpy (destination + sizeof (numChannels), &numSamples, sizeof (numSamples));

    for (int channel = 0; channel < numChannels; ++channel)
        std::memcpy (destination + headerBytes + channel * channelBytes, block.getReadPointer (channel), (size_t) channelBytes);

    fifo.finishedWrite (size);
    return true;
}

int AudioSnapshotStream::getNumQueuedBytes() const noexcept
{
    return fifo.getNumReady();
}

std::unique_ptr<juce::AudioBuffer<float>> AudioSnapshotStream::readOldestBlock()
{
    if (fifo.getNumReady() == 0)
        return nullptr;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (1, start1, size1, start2, size2);

    const auto* source = buffer.get() + start1;
    std::int32_t numChannels = 0, numSamples = 0;
    std::memcpy (&numChannels, source, sizeof (numChannels));
    std::memcpy (&numSamples, source + sizeof (numChannels), sizeof (numSamples));

    auto snapshot = std::make_unique<juce::AudioBuffer<float>> (numChannels, numSamples);
    const auto channelBytes = (int) sizeof (float) * numSamples;

    for (int channel = 0; channel < numChannels; ++channel)
        std::memcpy (snapshot->getWritePointer (channel), source + headerBytes + channel * channelBytes, (size_t) channelBytes);

    lastBlockBytes = headerBytes + channelBytes * numChannels;
    return snapshot;
}

void AudioSnapshotStream::releaseBlock() noexcept
{
    fifo.finishedRead (lastBlockBytes);
    lastBlockBytes = 0;
}
} // namespace vesk
