/*
 * Multiplies the signal by a gain that a four-state machine drives between 1 and 0 according to
 * the level of a detection signal. For each sample, process averages the detection channels'
 * absolute values, puts the square into a circular window, takes the root of the window's mean and
 * hands that level to stepState, which returns the gain for all output channels. The open and
 * closed states prepare the ramp that the closing and opening states then play out.
 */
#include <vantric/NoiseGate.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

NoiseGate::NoiseGate()
{
    setThresholdDb (-50.0f);
    prepare (sampleRate, 0);
    initialised = true;
}

void NoiseGate::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The lengths stay fractional: 1 ms at 44,100 Hz is 44.1 samples, which stepState compares
    // with whole counts.
    attackSamples = static_cast<float> (attackMs * sampleRate * 0.001);
    releaseSamples = static_cast<float> (releaseMs * sampleRate * 0.001);
}

void NoiseGate::setParameter (int index, float value) noexcept
{
    switch (index)
    {
        case 0:
            setDetectionGainDb (value);
            break;
        case 1:
            setThresholdDb (value);
            break;
        case 2:
            setAttackMs (value);
            break;
        case 3:
            setReleaseMs (value);
            break;
        default:
            break;
    }
}

void NoiseGate::setParameter (juce::String name, juce::var value) noexcept
{
    // The match is a substring test, and a name holding both keys sets only the side-chain switch.
    if (name.contains ("SIDECHAIN_ON") || name.contains ("sidechain_on"))
        sideChainOn = static_cast<bool> (value);
    else if (name.contains ("SOURCE") || name.contains ("source"))
        source = static_cast<int> (value);
}

void NoiseGate::setDetectionGainDb (float dB) noexcept
{
    detectionGain = std::pow (10.0f, dB / 20.0f);
}

void NoiseGate::setThresholdDb (float dB) noexcept
{
    threshold = static_cast<float> (std::pow (10.0, static_cast<double> (dB) / 20.0));
}

void NoiseGate::setAttackMs (float ms) noexcept
{
    attackMs = std::max (1.0f, ms);
    attackSamples = static_cast<float> (attackMs * sampleRate * 0.001);
}

void NoiseGate::setReleaseMs (float ms) noexcept
{
    releaseMs = std::max (1.0f, ms);
    releaseSamples = static_cast<float> (releaseMs * sampleRate * 0.001);
}

int NoiseGate::rampSteps (float ms) const noexcept
{
    return static_cast<int> (std::floor (ms * 0.001 * sampleRate));
}

float NoiseGate::stepState (float level) noexcept
{
    // Both comparisons with the threshold are strict, so a level exactly on it neither starts nor
    // reverses a transition.
    switch (state)
    {
        case open:
            closeCount = 0;
            // The ramp is set up again on each open sample, so a changed release time is picked up
            // before the next closing. The length must be set before the new target, which starts
            // the ramp.
            gain.reset (rampSteps (releaseMs));
            gain.setCurrentAndTargetValue (1.0f);
            if (level < threshold)
            {
                state = closing;
                gain.setTargetValue (0.0f);
            }
            break;

        case closing:
            ++closeCount;
            openCount = 0;
            // If the level rises above the threshold first, the gate returns to open, and the next
            // call sets the gain to 1 outright.
            if (level < threshold && releaseSamples < static_cast<float> (closeCount))
                state = closed;
            else if (level > threshold)
                state = open;
            break;

        case closed:
            openCount = 0;
            gain.reset (rampSteps (attackMs));
            gain.setCurrentAndTargetValue (0.0f);
            if (level > threshold)
            {
                state = opening;
                gain.setTargetValue (1.0f);
            }
            break;

        default:
            ++openCount;
            closeCount = 0;
            // With 44.1 attack samples the gate counts as open at the 45th call in this state,
            // after the 44-step ramp has reached 1.
            if (level > threshold && attackSamples < static_cast<float> (openCount))
                state = open;
            else if (level < threshold)
                state = closed;
            break;
    }
    return gain.getNextValue();
}

void NoiseGate::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& detectionBuffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int detectionChannels = detectionBuffer.getNumChannels();
    const int detectionSamples = detectionBuffer.getNumSamples();
    // The side-chain's gain scales the level as it would scale a copy of the signal.
    const float levelGain = sideChainOn ? std::abs (detectionGain) : 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float mean = 0.0f;
        // The detection buffer is measured whether or not the side-chain is on; the switch only
        // affects the gain on its level.
        if (detectionChannels > 0 && i < detectionSamples)
        {
            for (int c = 0; c < detectionChannels; ++c)
                mean += std::abs (detectionBuffer.getSample (c, i));
            mean = mean / static_cast<float> (detectionChannels) * levelGain;
        }

        levels[(size_t) levelIndex] = mean * mean;
        levelIndex = (levelIndex + 1) % windowLength;

        // Summing the whole window afresh keeps rounding errors from building up. After a step
        // from silence to a steady 1, 128 samples give sqrt(128 / 512) = 0.5.
        float sum = 0.0f;
        for (const float squared : levels)
            sum += squared;
        const float level = std::sqrt (sum / static_cast<float> (windowLength));

        // The gain is applied after the level is read, because both buffers may be the same one
        // and the gate must measure the ungated sample.
        const float g = stepState (level);
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, buffer.getSample (c, i) * g);
    }
}

} // namespace vantric
