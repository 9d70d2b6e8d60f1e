#include "SignalPostRing.h"

SignalPostRing::SignalPostRing (int capacitySamples, int maxBlocks)
    : samples (2 * capacitySamples + 1)
    , lengths (maxBlocks + 1)
    , scratch ((size_t) capacitySamples)
{
}

void SignalPostRing::write (const float* input, const float* output, int numSamples) noexcept
{
    if (numSamples <= 0 || numSamples > (int) scratch.size())
        return;

    const auto freeSamples = samples.getSize() - 1 - samples.getNumReady();
    const auto freeLengths = lengths.getSize() - 1 - lengths.getNumReady();

    if (2 * numSamples > freeSamples || freeLengths < 1)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    // The samples go first: a reader that sees the length finds both blocks in place.
    samples.write (input, numSamples);
    samples.write (output, numSamples);
    const auto length = (float) numSamples;
    lengths.write (&length, 1);
}

bool SignalPostRing::readPair (juce::var& input, juce::var& output)
{
    float length = 0.0f;

    if (lengths.getNumReady() < 1 || lengths.read (&length, 1) != 1)
        return false;

    const auto count = juce::jlimit (0, (int) scratch.size(), (int) length);
    input = readBlock (count);
    output = readBlock (count);
    return true;
}

juce::var SignalPostRing::readBlock (int length)
{
    const auto got = samples.read (scratch.data(), length);
    juce::Array<juce::var> values;
    values.ensureStorageAllocated (got);

    for (int i = 0; i < got; ++i)
        values.add ((double) scratch[(size_t) i]);

    return juce::var (values);
}
