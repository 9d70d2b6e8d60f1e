/*
 * Delays a signal by an amount that either follows an LFO or stays fixed, and feeds part of the
 * result back into the line. The lengths are kept in samples, so after prepare the caller must set
 * the delay again to renew the sweep's centre.
 */
#include <vantric/FlangerVoice.h>

namespace vantric
{

FlangerVoice::FlangerVoice()
    : delay (std::make_unique<DelayLine> (maxDelaySamples))
{
    lfo.setBipolar();
    lfo.setSampleRate (sampleRate);
    lfo.setFrequency (rate);
}

void FlangerVoice::prepare (double newSampleRate)
{
    sampleRate = static_cast<float> (newSampleRate);
    minDelaySamples = minDelayMs * sampleRate / 1000.0f;
    maxDelaySamples = static_cast<int> (sampleRate / 1000.0f * 2.0f * maxDelayMs);
    delay = std::make_unique<DelayLine> (maxDelaySamples);
    // The sweep rate is in Hz, so the LFO must count at the same sample rate.
    lfo.setSampleRate (newSampleRate);
}

float FlangerVoice::processModulated (float x) noexcept
{
    delay->write (x);
    lfo.setFrequency (rate);
    const float m = lfo.getNextSample();

    const auto w = static_cast<float> (delay->getWriteIndex());
    // At 48,000 Hz with 10 ms and depth 0.5, m = 1 reads 240 + 480 + 48 = 768 samples back and m =
    // -1 reads 288. The minimum term still leaves 48 when depth 1 cancels the centre.
    const float y = delay->readInterpolated (w - (centreDelaySamples * m * depth + centreDelaySamples + minDelaySamples));
    delay->writeFractional (w - 1.0f, y * feedback);
    return y * outputGain;
}

float FlangerVoice::processUnmodulated (float x) noexcept
{
    lfo.setShape (WavetableLfo::sine);
    lfo.setFrequency (rate);

    const auto w = static_cast<float> (delay->getWriteIndex());
    // A modulation value of 0 leaves just the minimum delay, and 1 gives the full delayMs.
    const float span = (delayMs - minDelayMs) * sampleRate / 1000.0f * modulationValue;
    const float y = delay->readInterpolated (w - (span + minDelaySamples));
    const float d = y * 0.7f * depth + x;
    delay->write (d);
    return d;
}

void FlangerVoice::feedBack (float x) noexcept
{
    delay->writeFractional (static_cast<float> (delay->getWriteIndex()) - 1.0f, x * feedback);
}

void FlangerVoice::setRate (float hz) noexcept
{
    rate = hz;
    lfo.setFrequency (hz);
}

void FlangerVoice::setDelayMs (float ms) noexcept
{
    delayMs = ms;
    centreDelaySamples = ms / 1000.0f * sampleRate;
}

} // namespace vantric
