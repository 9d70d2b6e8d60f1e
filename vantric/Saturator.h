#pragma once

#include <vantric/VantricAudioEffect.h>

#include <array>
#include <vector>

namespace vantric
{

/** A waveshaping distortion: ramped input gain, optional oversampling, one of seventeen curves, high- and low-pass tone filters, ramped output gain and a dry/wet mix. */
class Saturator : public VantricAudioEffect
{
public:
    /** The number of channels shaped; further channels pass unchanged. */
    static constexpr int numChannels = 2;

    /** The largest slice processed at once; longer blocks are processed in slices of this size. */
    static constexpr int maxBlockSize = 4096;

    /** The highest oversampling factor that can be requested. */
    static constexpr int maxOversampling = 4;

    /** Curve 1 (tanh), 0 dB in and out, tone filters open (20 Hz, 20 kHz), fully wet, no oversampling. */
    Saturator();

    /** Stores the rate, restarts the glides and the tone filters with coefficients for their current frequencies. */
    void prepare (double newSampleRate, int maximumBlockSize) override;

    /** Does nothing. Audio thread. */
    void reset() noexcept override {}

    /** Shapes channels 0 and 1 in place. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override;

    /** Does nothing. */
    void reserved() noexcept override {}

    /** 0 input gain dB, 1 output gain dB, 2 high-pass Hz, 3 low-pass Hz, 4 mix (0 dry .. 1 wet); others ignored. Audio thread. */
    void setParameter (int index, float value) noexcept override;

    /** Contains-tests in order: AUTO_GAIN/auto_gain, BRIGHT/bright, TYPE/type (curve), OVERSAMPLING/oversampling (factor, from the next block). Audio thread. */
    void setParameter (juce::String name, juce::var value) noexcept override;

    /** Applies the requested oversampling factor at once. Audio thread. */
    void applyOversampling() noexcept;

    /** Shapes one sample with the current curve, as processing does at the given input gain. Audio thread. */
    float applyCurve (float x, int channel, float inputGainNow = 1.0f) noexcept;

    /** Selects the curve, 1 to 17; 0 and others pass the signal unshaped. Audio thread. */
    void setCurve (int newCurve) noexcept { curve = newCurve; }
    /** Negative samples take tanh(1.5 x) whatever the curve. Audio thread. */
    void setBright (bool shouldBeBright) noexcept { bright = shouldBeBright; }
    /** Selects the variant of curve 4, 5 or 6. Audio thread. */
    void setCurveVariant (int curveNumber, int variant) noexcept;
    /** The scale of curve 4 in dB. Audio thread. */
    void setCurveScaleDb (float dB) noexcept { curveScaleDb = dB; }
    /** The feedback factor of curve 9. Audio thread. */
    void setCurveScaleFeedback (float amount) noexcept { curveScaleFeedback = amount; }

    int getCurve() const noexcept { return curve; }
    bool isBright() const noexcept { return bright; }
    bool isAutoGain() const noexcept { return autoGain; }
    int getOversampling() const noexcept { return oversampling; }
    int getRequestedOversampling() const noexcept { return requestedOversampling; }
    bool isOversamplingPending() const noexcept { return oversamplingPending; }

private:
    struct FirstOrderSection
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;
    };

    void processSlice (juce::AudioBuffer<float>& buffer, int start, int length) noexcept;
    void designCurve9Sections() noexcept;
    void updateToneFilters (int channel, float highPassHz, float lowPassHz) noexcept;
    float curve9 (float x, int channel) noexcept;

    double sampleRate = 44100.0;
    juce::LinearSmoothedValue<float> inputGain{1.0f}, outputGain{1.0f};
    juce::LinearSmoothedValue<float> highPassFrequency{20.0f}, lowPassFrequency{20000.0f};
    float mix = 1.0f;
    int curve = 1;
    bool bright = false;
    bool autoGain = false;
    int oversampling = 1;
    int requestedOversampling = 1;
    bool oversamplingPending = false;

    juce::AudioBuffer<float> dry, work;
    std::vector<float> inputGains, outputGains, highPassSteps, lowPassSteps;
    std::array<juce::LagrangeInterpolator, numChannels> upSamplers, downSamplers;
    std::array<juce::IIRFilter, numChannels> highPass, lowPass;
    std::array<float, numChannels> appliedHighPassHz{}, appliedLowPassHz{};

    std::array<std::array<FirstOrderSection, 4>, numChannels> curve9Sections{};
    std::array<float, numChannels> curve9State{};
    float curveScaleDb = 0.0f;
    float curveScaleFeedback = 0.5f;
    int curve4Variant = 0, curve5Variant = 0, curve6Variant = 0;
};

} // namespace vantric
