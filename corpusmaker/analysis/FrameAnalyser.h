#pragma once

#include "ButterworthLowPass.h"
#include "FftMagnitude.h"
#include "MelFilterBank.h"

#include <cstdint>
#include <vector>

namespace corpusmaker
{
/**
    Keeps the most recent frame of a mono stream, moved on by a hop per push, and measures it:
    RMS, peak, spectral centroid and flatness, high-frequency content and mel-band energies.
    Used by the library builder and by the plug-in, so that both measure alike. One thread at a time.
*/
class FrameAnalyser
{
public:
    /** A frame of zeros; five mel bands; smoothing 0.9. */
    FrameAnalyser (int hop, int frameSize, int sampleRate);

    /** Stores both sizes, clears the frame to zeros and re-plans the spectrum and the mel bank. */
    void setFrameSizes (int hop, int frameSize);

    /** Sets the rate used for Hz values and the mel bank. */
    void setSampleRate (int rate);

    /** Sets the number of mel bands (0 is allowed) and rebuilds the bank. */
    void setMelBands (int count = 5);

    /** Designs the smoothing filter for a cut-off of 0.5 - 0.5 x amount. */
    void setSmoothing (float amount);

    /** Moves the frame on by one hop: the hop samples given end the frame; computes the spectrum. Does not allocate. */
    void pushSamples (const float* samples) noexcept;

    /** pushSamples on the vector's data (which must hold a hop of samples). */
    void pushSampleVector (std::vector<float> samples) noexcept;

    /** sqrt (sum x^2 / N) of the frame; cached until the next push. */
    float rms() noexcept;

    /** The largest |x| in the frame. */
    float peak() const noexcept;

    /** Magnitude-weighted mean frequency in Hz; 0 for an all-zero spectrum. */
    float spectralCentroid() const noexcept;

    /** exp (mean ln (1 + m)) / mean (1 + m) over the N/2 + 1 bins; 1 for an all-zero spectrum. */
    float spectralFlatness() const noexcept;

    /** The two measures above for any magnitudes, so that others measure exactly alike. */
    static float spectralCentroidOf (const std::vector<float>& magnitudes, float binHz) noexcept;
    static float spectralFlatnessOf (const std::vector<float>& magnitudes) noexcept;

    /** Sum over bins of k x m[k]. */
    float highFrequencyContent() const noexcept;

    /** The mel-band energies of the spectrum, lowest band first. */
    std::vector<float> melBandEnergies() const;

    /** Writes the mel-band energies into out without allocating once out is large enough. */
    void melBandEnergiesInto (std::vector<float>& out) const;

    /** A copy of the magnitude spectrum. */
    std::vector<float> getMagnitudeSpectrum() const { return spectrum.getMagnitudes(); }

    /** Zeroes the frame and the spectrum (the RMS cache stays as it is). */
    void clear() noexcept;

    const std::vector<float>& getFrame() const noexcept { return frame; }
    const FftMagnitude& getSpectrum() const noexcept { return spectrum; }
    const MelFilterBank& getMelBank() const noexcept { return melBank; }
    const ButterworthLowPass& getSmoothing() const noexcept { return smoothing; }
    int getHop() const noexcept { return hop; }
    int getFrameSize() const noexcept { return frameSize; }
    int getSampleRate() const noexcept { return sampleRate; }

private:
    ButterworthLowPass smoothing;
    MelFilterBank melBank;
    int melBands = 5;
    int32_t sampleRate = 0;
    int32_t hop = 0;
    int32_t frameSize = 0;
    std::vector<float> frame;
    bool computeSpectrum = true;
    FftMagnitude spectrum;
    bool rmsValid = false;
    float rmsValue = 0.0f;
};
} // namespace corpusmaker
