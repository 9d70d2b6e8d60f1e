/*
 * Fades every channel up and down with one shared LFO; in the constructor's unipolar setting the
 * gain moves between 1 - depth and 1. The setters and prepare() pass frequency, shape and sample
 * rate on to the LFO, and process() draws one value per sample for all channels together. The LFO
 * keeps its phase between blocks, so the modulation runs on until resetPhase().
 */
#include <vantric/Tremolo.h>

namespace vantric
{

Tremolo::Tremolo()
{
    lfo.setUnipolar();
    lfo.setInterpolation (WavetableLfo::linear);
    lfo.setSampleRate (sampleRate);
    lfo.setFrequency (rate);
    initialised = true;
}

void Tremolo::prepare (double newSampleRate, int)
{
    if (newSampleRate == 0.0)
        return;
    sampleRate = newSampleRate;
    lfo.setSampleRate (newSampleRate);
}

void Tremolo::setParameter (int index, float value) noexcept
{
    switch (index)
    {
        case 0:
            setRate (value);
            break;
        case 1:
            depth = value;
            break;
        default:
            break;
    }
}

void Tremolo::setParameter (juce::String name, juce::var value) noexcept
{
    // Values count from 1 and the LFO's shapes from 0: 5 becomes 4, square, and 26 reaches the
    // random shape.
    if (name.contains ("WAVE") || name.contains ("wave"))
        lfo.setShape (static_cast<int> (value) - 1);
}

int Tremolo::resetPhase() noexcept
{
    lfo.setPhase (0.0f);
    return 0;
}

void Tremolo::setRate (float hz) noexcept
{
    rate = hz;
    lfo.setFrequency (hz);
}

void Tremolo::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    if (numSamples % 4 == 0)
    {
        // Four LFO values at a time; every channel, however many there are.
        for (int i = 0; i < numSamples; i += 4)
        {
            lfo.getNextFour (modulation);
            for (int c = 0; c < numChannels; ++c)
                for (int k = 0; k < 4; ++k)
                {
                    const float x = channels[c][i + k];
                    channels[c][i + k] = x - x * depth * (1.0f - modulation[k]);
                }
        }
        return;
    }

    // Other lengths take one value at a time, with the same gain rearranged: x 0.8, depth 0.5 and
    // m 0.5 give 0.2 + 0.4 = 0.6 here and 0.8 - 0.2 = 0.6 above.
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = lfo.getNextSample();
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = channels[c][i];
            channels[c][i] = depth * x * m + (1.0f - depth) * x;
        }
    }
}

} // namespace vantric
