#include <vantric/Saturator.h>

#include <vantric/SaturatorCurves.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

namespace
{
    constexpr double glideSeconds = 0.05;

    float decibelsToGain (float dB) noexcept
    {
        return std::pow (10.0f, dB / 20.0f);
    }

    float signOf (float x) noexcept
    {
        return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
    }

    float curve5Softplus (double v) noexcept
    {
        const double s = std::sqrt (122800.0);
        return static_cast<float> (std::pow (std::log (std::exp ((v / s + 0.01) * 600.0) + 1.0) * 0.5833333333333334, 1.4));
    }
} // namespace

Saturator::Saturator()
    : dry (numChannels, maxBlockSize)
    , work (numChannels, maxBlockSize * maxOversampling)
    , inputGains ((size_t) maxBlockSize)
    , outputGains ((size_t) maxBlockSize)
    , highPassSteps ((size_t) maxBlockSize)
    , lowPassSteps ((size_t) maxBlockSize)
{
    prepare (sampleRate, maxBlockSize);
    initialised = true;
}

void Saturator::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (auto* ramp : {&inputGain, &outputGain, &highPassFrequency, &lowPassFrequency})
        ramp->reset (sampleRate, glideSeconds);

    // A filter without coefficients would output silence, so each starts from
    // the current frequencies rather than waiting for the next change.
    for (int c = 0; c < numChannels; ++c)
    {
        highPass[(size_t) c].reset();
        lowPass[(size_t) c].reset();
        appliedHighPassHz[(size_t) c] = 0.0f;
        appliedLowPassHz[(size_t) c] = 0.0f;
        updateToneFilters (c, highPassFrequency.getCurrentValue(), lowPassFrequency.getCurrentValue());
        upSamplers[(size_t) c].reset();
        downSamplers[(size_t) c].reset();
    }
    designCurve9Sections();
}

void Saturator::setParameter (int index, float value) noexcept
{
    switch (index)
    {
        case 0:
            inputGain.setTargetValue (decibelsToGain (value));
            break;
        case 1:
            outputGain.setTargetValue (decibelsToGain (value));
            break;
        case 2:
            highPassFrequency.setTargetValue (value);
            break;
        case 3:
            lowPassFrequency.setTargetValue (value);
            break;
        case 4:
            mix = value;
            break;
        default:
            break;
    }
}

void Saturator::setParameter (juce::String name, juce::var value) noexcept
{
    if (name.contains ("AUTO_GAIN") || name.contains ("auto_gain"))
    {
        autoGain = static_cast<bool> (value);
    }
    else if (name.contains ("BRIGHT") || name.contains ("bright"))
    {
        bright = static_cast<bool> (value);
    }
    else if (name.contains ("TYPE") || name.contains ("type"))
    {
        curve = static_cast<int> (value);
    }
    else if (name.contains ("OVERSAMPLING") || name.contains ("oversampling"))
    {
        requestedOversampling = std::clamp (static_cast<int> (value), 1, maxOversampling);
        oversamplingPending = true;
    }
}

void Saturator::setCurveVariant (int curveNumber, int variant) noexcept
{
    switch (curveNumber)
    {
        case 4:
            curve4Variant = variant;
            break;
        case 5:
            curve5Variant = variant;
            break;
        case 6:
            curve6Variant = variant;
            break;
        default:
            break;
    }
}

void Saturator::applyOversampling() noexcept
{
    oversampling = requestedOversampling;
    oversamplingPending = false;
    for (int c = 0; c < numChannels; ++c)
    {
        upSamplers[(size_t) c].reset();
        downSamplers[(size_t) c].reset();
    }
    designCurve9Sections();
}

void Saturator::designCurve9Sections() noexcept
{
    const double rate = sampleRate * oversampling;
    const double k = 1.0 / (2.0 * std::tan (juce::MathConstants<double>::twoPi * 1000.0 / rate));
    for (auto& sections : curve9Sections)
    {
        for (auto& section : sections)
        {
            section.b0 = static_cast<float> (1.0 / (1.0 + k));
            section.b1 = section.b0;
            section.b2 = 0.0f;
            section.a1 = static_cast<float> ((1.0 - k) / (1.0 + k));
            section.a2 = 0.0f;
        }
    }
}

void Saturator::updateToneFilters (int channel, float highPassHz, float lowPassHz) noexcept
{
    const auto c = (size_t) channel;
    if (highPassHz != appliedHighPassHz[c])
    {
        highPass[c].setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, highPassHz));
        appliedHighPassHz[c] = highPassHz;
    }
    if (lowPassHz != appliedLowPassHz[c])
    {
        lowPass[c].setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, lowPassHz));
        appliedLowPassHz[c] = lowPassHz;
    }
}

float Saturator::curve9 (float x, int channel) noexcept
{
    const auto c = (size_t) channel;
    float v = std::tanh (x) - std::tanh (curveScaleFeedback * curve9State[c]);
    for (auto& section : curve9Sections[c])
    {
        float y = section.b0 * v + section.z1;
        if (std::abs (y) <= 1.0e-8f)
            y = 0.0f;
        section.z1 = section.b1 * v - section.a1 * y + section.z2;
        section.z2 = section.b2 * v - section.a2 * y;
        v = y;
    }
    curve9State[c] = v;
    return v;
}

float Saturator::applyCurve (float x, int channel, float inputGainNow) noexcept
{
    if (bright && x < 0.0f)
        return std::tanh (1.5f * x);

    switch (curve)
    {
        case 1:
            return std::tanh (x);
        case 2:
            return std::erf (x);
        case 3:
            return std::atan (x) * 0.6366197723675394f;
        case 4:
        {
            if (curve4Variant == 0)
            {
                const float g = decibelsToGain (curveScaleDb);
                const float d = x / g + 1.0f;
                if (d < 0.0f)
                    return 0.0f;
                const float k = inputGainNow;
                return k * (std::exp (d) - 1.0f) - k * (std::exp (1.0f) - 1.0f);
            }
            if (curve4Variant == 1)
            {
                constexpr float exponent = 0.550030857f;
                const float d = std::max (0.0f, x + 1.0f);
                const float f = std::pow (d + 0.1f, exponent) * (d * 0.0004520184f + 0.001221774f);
                return f - std::pow (1.1f, exponent) * (f * 0.0004520184f + 0.001221774f);
            }
            return x;
        }
        case 5:
        {
            const float a = x + 1.1f;
            if (a < 0.0f)
                return 0.0f;
            if (curve5Variant == 0)
                return std::pow (a, 1.5f) - std::pow (1.1f, 1.5f);
            if (curve5Variant == 1)
                return curve5Softplus (a) / 1060.0f * 400.0f - curve5Softplus (1.1) * 0.37735849056603776f;
            return x + 1.1f;
        }
        case 6:
        {
            const float a = x + 1.1f;
            if (a < 0.0f)
                return 0.0f;
            if (curve6Variant == 0)
                return std::pow (a + 0.11494253f, 1.35f) - std::pow (1.2149425521492958f, 1.35f);
            if (curve6Variant == 1)
                return std::pow (a + 0.09090909f, 1.35f) - std::pow (1.1909091174602509f, 1.35f);
            return x + 1.1f;
        }
        case 7:
            return signOf (x) * std::pow (std::abs (x), 1.5f);
        case 8:
            return saturateParabolic (x);
        case 9:
            return curve9 (x, channel);
        case 10:
            return saturateRational (x);
        case 11:
            return saturateSine (x);
        case 12:
            return saturatePower (x);
        case 13:
            return saturateSoftRatio (x);
        case 14:
            return saturateExponential (x);
        case 15:
            return saturateCubic (x);
        case 16:
            return saturateHardClip (x);
        case 17:
            return std::abs (x);
        default:
            return x;
    }
}

void Saturator::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    for (int start = 0; start < numSamples; start += maxBlockSize)
        processSlice (buffer, start, std::min (maxBlockSize, numSamples - start));

    if (oversamplingPending)
        applyOversampling();
}

void Saturator::processSlice (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    const int channels = std::min (numChannels, buffer.getNumChannels());

    // Each glide advances once per sample and every channel follows the same
    // values, so both channels (and both tone filters) see the same change.
    for (size_t i = 0; i < (size_t) length; ++i)
    {
        inputGains[i] = inputGain.getNextValue();
        outputGains[i] = outputGain.getNextValue();
        highPassSteps[i] = highPassFrequency.getNextValue();
        lowPassSteps[i] = lowPassFrequency.getNextValue();
    }

    for (int c = 0; c < channels; ++c)
    {
        auto* samples = buffer.getWritePointer (c, start);
        auto* drySamples = dry.getWritePointer (c);
        if (buffer.hasBeenCleared())
            juce::FloatVectorOperations::clear (drySamples, length);
        else
            juce::FloatVectorOperations::copy (drySamples, samples, length);

        for (int i = 0; i < length; ++i)
            samples[i] *= inputGains[(size_t) i];

        if (oversampling >= 2)
        {
            auto* upSampled = work.getWritePointer (c);
            const int upLength = length * oversampling;
            upSamplers[(size_t) c].process (1.0 / oversampling, samples, upSampled, upLength);
            for (int j = 0; j < upLength; ++j)
                upSampled[j] = applyCurve (upSampled[j], c, inputGains[(size_t) (j / oversampling)]);
            downSamplers[(size_t) c].process (static_cast<double> (oversampling), upSampled, samples, length);
        }
        else
        {
            for (int i = 0; i < length; ++i)
                samples[i] = applyCurve (samples[i], c, inputGains[(size_t) i]);
        }

        auto& hp = highPass[(size_t) c];
        auto& lp = lowPass[(size_t) c];
        for (int i = 0; i < length; ++i)
        {
            updateToneFilters (c, highPassSteps[(size_t) i], lowPassSteps[(size_t) i]);
            const float y = lp.processSingleSampleRaw (hp.processSingleSampleRaw (samples[i]));
            samples[i] = (1.0f - mix) * drySamples[i] + mix * y * outputGains[(size_t) i];
        }
    }
}

} // namespace vantric
