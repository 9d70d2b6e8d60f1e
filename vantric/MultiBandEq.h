#pragma once

#include <vantric/VantricAudioEffect.h>

#include <vector>

namespace vantric
{

/** A parametric equaliser of biquad bands per channel (low shelf, peak or high shelf) whose frequency, gain and Q glide. */
class MultiBandEq : public VantricAudioEffect
{
public:
    /** Band types of setBandType(); any other type acts as a peak. */
    enum BandType
    {
        lowShelf = 0,
        peak = 1,
        highShelf = 2
    };

    static constexpr float minFrequency = 20.0f, maxFrequency = 20000.0f;
    static constexpr float minGain = 0.0f, maxGain = 16.0f;
    static constexpr float minQ = 0.01f, maxQ = 100.0f;

    /** Flat bands (gain 1, Q 0.707) spread from 100 Hz to 10 kHz, low shelf first, high shelf last, peaks between, 44,100 Hz. */
    explicit MultiBandEq (int numChannels = 2, int numBands = 4);

    /** Recomputes every band for a new rate; the same rate is ignored. Not for the audio thread. */
    void prepare (double newSampleRate, int maximumBlockSize) override;

    /** Does nothing. Audio thread. */
    void reset() noexcept override {}

    /** Filters each channel through every band in order; glides advance as it runs. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override;

    /** Does nothing. */
    void reserved() noexcept override {}

    /** The equaliser takes its values by name. */
    void setParameter (int, float) noexcept override {}

    /** "EQ_FREQ_BAND_<n>" (Hz), "EQ_GAIN_BAND_<n>" (dB), "EQ_Q_BAND_<n>" or "EQ_FILTER_TYPE_BAND_<n>"; n is a whole band number, lowest band first. Audio thread. */
    void setParameter (juce::String name, juce::var value) noexcept override;

    /** Sets frequency (Hz), gain (factor) and Q of a band, each clamped to its limits. Audio thread. */
    void setBand (float frequency, float gain, float q, int band) noexcept;
    void setBandFrequency (float frequency, int band) noexcept;
    void setBandGain (float gain, int band) noexcept;
    void setBandQ (float q, int band) noexcept;
    /** Sets the band type (see BandType) and recomputes its coefficients. Audio thread. */
    void setBandType (int type, int band) noexcept;

    /** Glide from the ramps (true) or jump to the targets (false). Audio thread. */
    void setSmoothing (bool shouldSmooth) noexcept { smoothing = shouldSmooth; }

    /** |H| of a band's filter at a frequency in Hz. */
    double getBandMagnitude (int band, float frequency) const noexcept;

    /** The product of every band's magnitude at a frequency in Hz (1 with no bands). */
    double getMagnitude (float frequency) const noexcept;

    int getNumBands() const noexcept { return numBands; }
    float getBandFrequency (int band) const noexcept { return bands[(size_t) band].frequency.getTargetValue(); }
    float getBandGain (int band) const noexcept { return bands[(size_t) band].gain.getTargetValue(); }
    float getBandQ (int band) const noexcept { return bands[(size_t) band].q.getTargetValue(); }
    int getBandType (int band) const noexcept { return bands[(size_t) band].type; }

private:
    struct Band
    {
        juce::LinearSmoothedValue<float> frequency, gain, q;
        float appliedFrequency = 0.0f, appliedGain = 0.0f, appliedQ = 0.0f;
        int type = peak;
    };

    bool isValidBand (int band) const noexcept { return band >= 0 && band < numBands; }
    void updateBand (int band) noexcept;
    void updateBandCoefficients (int band) noexcept;

    int numChannels;
    int numBands;
    double sampleRate = 44100.0;
    std::vector<juce::IIRFilter> filters;
    std::vector<Band> bands;
    int sampleCounter = 0;
    int updateMask = 31;
    bool smoothing = true;
};

} // namespace vantric
