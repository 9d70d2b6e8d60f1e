#include "BlockPairing.h"

#include <cmath>

BlockPairing::BlockPairing (HandOver handOverToUse)
    : handOver (std::move (handOverToUse))
{
}

bool BlockPairing::readBlock (const juce::var& value, std::vector<float>& samples)
{
    const auto* elements = value.getArray();

    if (elements == nullptr)
        return false;

    for (const auto& element : *elements)
        if (!(element.isDouble() || element.isInt() || element.isInt64()))
            return false;

    samples.clear();

    for (const auto& element : *elements)
    {
        const auto sample = (float) (double) element;
        samples.push_back (std::isfinite (sample) ? sample : 0.0f);
    }

    return true;
}

void BlockPairing::inputArrived (const juce::var& block)
{
    if (!readBlock (block, inputBlock))
        return;

    tryHandOver();
    inputReceived = true;
}

void BlockPairing::outputArrived (const juce::var& block)
{
    if (!readBlock (block, outputBlock))
        return;

    outputReceived = true;
    tryHandOver();
}

void BlockPairing::tryHandOver()
{
    if (!(inputReceived && outputReceived))
        return;

    inputReceived = outputReceived = false;

    if (handOver)
        handOver (inputBlock, outputBlock);
}
