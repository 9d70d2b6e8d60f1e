#include "SignalPostRing.h"

SignalPostRing::SignalPostRing (int capacitySamples, int maxBlocks)
    : samples (capacitySamples + 1)
    , lengths (maxBlocks + 1)
    , scratch ((size_t) capacitySamples)
{
}

void SignalPostRing::write (const float* source, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const auto freeSamples = samples.getSize() - 1 - samples.getNumReady();
    const auto freeLengths = lengths.getSize() - 1 - lengths.getNumReady();

    if (numSamples > freeSamples || freeLengths < 1)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    // The samples go first: a reader that sees the length finds its samples in place.
    samples.write (source, numSamples);
    const auto length = (float) numSamples;
    lengths.write (&length, 1);
}

bool SignalPostRing::readBlock (juce::var& block)
{
    float length = 0.0f;

    if (lengths.getNumReady() < 1 || lengths.read (&length, 1) != 1)
        return false;

    const auto count = juce::jlimit (0, (int) scratch.size(), (int) length);
    const auto got = samples.read (scratch.data(), count);

    juce::Array<juce::var> values;
    values.ensureStorageAllocated (got);

    for (int i = 0; i < got; ++i)
        values.add ((double) scratch[(size_t) i]);

    block = juce::var (values);
    return true;
}
