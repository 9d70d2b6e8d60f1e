#include <vantric/Compressor.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

Compressor::Compressor()
{
    thresholdRamp.setCurrentAndTargetValue (thresholdDb);
    attackRamp.setCurrentAndTargetValue (attackSeconds);

    for (int c = 0; c < numChannels; ++c)
        detectors.push_back (std::make_unique<LevelDetector>());

    levelBuffer.assign (static_cast<size_t> (maxBlockSize), 0.0f);
    outputBuffer.assign (static_cast<size_t> (maxBlockSize), 0.0f);

    setAttack (0.0001f);
    setRelease (0.001f);
    thresholdRamp.setTargetValue (thresholdDb);

    for (auto& detector : detectors)
    {
        detector->setMode (detectorMode);
        detector->setAveraging (detectorAveraging);
        detector->setHistoryWindow (detectorWindow);
    }

    limiter = std::make_unique<Limiter>();
    limiter->setThreshold (limiterThresholdDb);
    limiter->setRelease (limiterReleaseSeconds);
    limiter->setAttack (limiterAttackSeconds);

    effectKind = 2;
    initialised = true;
}

float Compressor::makeUpCoefficientFor (float seconds) const noexcept
{
    // The quotient in double, the exponential in single precision, as the make-up smoother has always run.
    const double steps = static_cast<double> (seconds) * sampleRate;
    if (!(steps > 0.0))
        return 0.0f;

    return std::exp (static_cast<float> (std::log (0.01) / steps));
}

void Compressor::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    for (auto& detector : detectors)
        detector->prepare (static_cast<float> (sampleRate));

    thresholdRamp.reset (static_cast<int> (std::floor (sampleRate * 0.1)));
    attackRamp.reset (static_cast<int> (std::floor (sampleRate * 0.01)));
    makeUpCoefficient = makeUpCoefficientFor (attackSeconds);
    limiter->prepare (sampleRate, maximumBlockSize);

    // Prepared again, the compressor starts as a new one would.
    gain = 1.0f;
    smoothedGain = 0.0f;
    makeUpGain = 1.0f;
}

void Compressor::setParameter (int index, float value) noexcept
{
    switch (index)
    {
        case 0:
            setThreshold (value);
            break;
        case 1:
            ratio = value;
            break;
        // A host sends every value on every block: an unchanged time or gain keeps the
        // coefficients it already set, which are worked out from it alone.
        case 2:
            if (const float seconds = value * 0.001f; seconds != attackSeconds)
                setAttack (seconds);
            break;
        case 3:
            if (const float seconds = value * 0.001f; seconds != releaseSeconds)
                setRelease (seconds);
            break;
        case 4:
            kneeDb = value;
            break;
        case 5:
            if (value != postGainDb)
            {
                postGainDb = value;
                postGain = std::pow (10.0f, value / 20.0f);
            }
            break;
        case 6:
            mix = value * 0.01f;
            break;
        default:
            break;
    }
}

void Compressor::setParameter (juce::String name, juce::var value) noexcept
{
    const bool state = static_cast<bool> (value);

    if (name.contains ("AUTO_GAIN") || name.contains ("auto_gain"))
        autoGain = state;
    else if (name.contains ("LIMITER") || name.contains ("limiter"))
        limiterOn = state;
    else if (name.contains ("ON_OFF") || name.contains ("On_Off"))
        on = state;
}

juce::var Compressor::getReadout() noexcept
{
    return juce::var (static_cast<double> (20.0f * std::log10 (std::abs (gain))));
}

void Compressor::setThreshold (float dB) noexcept
{
    thresholdDb = dB;
    thresholdRamp.setTargetValue (dB);
}

void Compressor::setAttack (float seconds) noexcept
{
    attackSeconds = seconds;
    attackRamp.setTargetValue (seconds);

    for (auto& detector : detectors)
        detector->setAttack (seconds);

    makeUpCoefficient = makeUpCoefficientFor (seconds);
}

void Compressor::setRelease (float seconds) noexcept
{
    releaseSeconds = seconds;

    for (auto& detector : detectors)
        detector->setRelease (seconds);
}

void Compressor::setDetectorAveraging (bool shouldAverage) noexcept
{
    detectorAveraging = shouldAverage;
    for (auto& detector : detectors)
        detector->setAveraging (shouldAverage);
}

void Compressor::setDetectorMode (int newMode) noexcept
{
    detectorMode = newMode;
    for (auto& detector : detectors)
        detector->setMode (newMode);
}

void Compressor::setDetectorWindow (int numSamples) noexcept
{
    detectorWindow = numSamples;
    for (auto& detector : detectors)
        detector->setHistoryWindow (numSamples);
}

void Compressor::computeGain (float levelDb, float lower, float upper) noexcept
{
    // A ratio below 1 (or 0) never compresses; guarding it keeps 1/ratio finite.
    const float e = ratio > 0.0f ? 1.0f - 1.0f / ratio : 0.0f;
    float reduction;

    if (kneeDb > 0.0f && lower < levelDb && levelDb < upper)
    {
        reduction = (levelDb - lower) / kneeDb * 0.5f * e * (lower - levelDb);
    }
    else
    {
        reduction = (thresholdDb - levelDb) * e;
        if (reduction > 0.0f)
            reduction = 0.0f;
    }

    gain = std::pow (10.0f, reduction / 20.0f);
}

float Compressor::unityGainLevel (float lower) const noexcept
{
    // A level in dB at or below both the threshold and the knee's lower end takes the plain
    // curve's branch, whose reduction (threshold - level) * e is then at least 0 and so clipped
    // to 0: a gain of exactly 1. Levels that surely lie there skip the logarithm and the power.
    // The margin (about 0.001 dB) is far wider than the error of log10f and the product by 20,
    // so a level passed here would have been measured at or below the bound too.
    const float e = ratio > 0.0f ? 1.0f - 1.0f / ratio : 0.0f;
    const float bound = std::min (thresholdDb, lower);

    // Below -60 dB every level is measured as -60 dB; a negative e expands instead.
    if (!(e >= 0.0f) || !(bound >= -60.0f))
        return -1.0f;

    const float level = std::pow (10.0f, bound / 20.0f) * 0.9999f;

    // An infinite level (from squares that overflowed) is measured and cut to a gain of 0.
    return std::isfinite (level) ? level : -1.0f;
}

void Compressor::updateMakeUpGain() noexcept
{
    if (!autoGain)
    {
        makeUpGain = 1.0f;
        return;
    }

    const float e = ratio > 0.0f ? 1.0f - 1.0f / ratio : 0.0f;
    const float t = thresholdRamp.getNextValue();
    smoothedGain = smoothedGain + (gain - smoothedGain) * makeUpCoefficient;
    makeUpGain = std::pow (10.0f, (gain - smoothedGain - e * (t * 0.35f)) / 20.0f);
}

void Compressor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (!on)
        return;

    const float lower = thresholdDb - kneeDb / 2.0f;
    const float upper = thresholdDb + kneeDb / 2.0f;
    const float unityLevel = unityGainLevel (lower);
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();

    for (int c = 0; c < channels; ++c)
    {
        auto& detector = *detectors[static_cast<size_t> (c)];
        float* const channelData = buffer.getWritePointer (c);

        // Slices keep the scratch buffers in bounds; every state carries over, so the result is the same.
        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            const int n = std::min (maxBlockSize, numSamples - start);
            float* const x = channelData + start;

            // A non-finite sample is compressed, and mixed, as silence.
            for (int j = 0; j < n; ++j)
                x[j] = LevelDetector::finiteOrSilence (x[j]);

            detector.process (x, levelBuffer.data(), n);

            for (int j = 0; j < n; ++j)
            {
                const float magnitude = std::abs (levelBuffer[static_cast<size_t> (j)]);

                if (magnitude <= unityLevel)
                    gain = 1.0f;
                else
                    computeGain (std::max (-60.0f, 20.0f * std::log10 (magnitude)), lower, upper);

                updateMakeUpGain();
                outputBuffer[static_cast<size_t> (j)] = postGain * gain * makeUpGain * x[j];
            }

            if (limiterOn)
                limiter->processChannel (outputBuffer.data(), n, c);

            // Exact ends keep mix 0 bit-identical to the dry signal and mix 1 to the wet one.
            if (mix == 1.0f)
                std::copy (outputBuffer.begin(), outputBuffer.begin() + n, x);
            else if (mix != 0.0f)
                for (int j = 0; j < n; ++j)
                    x[j] = mix * outputBuffer[static_cast<size_t> (j)] + (1.0f - mix) * x[j];
        }
    }
}

} // namespace vantric
