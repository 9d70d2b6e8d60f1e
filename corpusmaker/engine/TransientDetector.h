#pragma once

#include "HfcMeter.h"

#include <functional>
#include <vector>

namespace corpusmaker
{
/**
    Finds the onsets of one file's first channel and how long each lasts: an energy pass on the
    high-frequency content of 512-sample frames, a loudness pass on their RMS that adds missed
    onsets, and a length measure. Results are sample offsets, detection values and lengths.
*/
class TransientDetector
{
public:
    static constexpr int frameSize = 512;

    TransientDetector();

    /**
        Replaces the results with those of the given samples at the given rate. Returns false, with
        empty results, when shouldStop says so between frames.
    */
    bool detect (const float* samples, int numSamples, int rate, const std::function<bool()>& shouldStop = {});

    /** Forgets every result. */
    void clear();

    /** Sets the rate of the meter's analyser (and its mel bands to 0), as at the start of each pass. */
    void prepareForRate (int rate);

    /** Minimum distance of two transients in samples at the rate: trunc (rate x 0.05). */
    static int spacingSamples (int rate);

    /** Number of 512-sample frames in the loudness history: ceil (rate x 0.25 / 512). */
    static int historyFrames (int rate);

    const std::vector<int>& getPositions() const noexcept { return transientPositions; }
    const std::vector<float>& getValues() const noexcept { return transientValues; }
    const std::vector<float>& getLengths() const noexcept { return transientLengths; }

    /** The normalised envelope value at a sample, as the length measure sees it. */
    float normalisedEnvelopeAt (int sample) const noexcept;

private:
    bool findEnergyTransients (const float* samples, int numSamples, int rate, const std::function<bool()>& shouldStop);
    bool findLoudnessTransients (const float* samples, int numSamples, int rate, const std::function<bool()>& shouldStop);
    void measureTransientLengths();

    float transientSpacing = 0.05f;
    float historySeconds = 0.25f;
    float loudnessRatio = 20.0f;

    std::vector<int> transientPositions;
    std::vector<float> transientValues;
    std::vector<float> transientLengths;

    // The envelope holds one value per whole frame, repeated over its 512 samples, and 0 after the
    // last whole frame; it is kept per frame so that a long file costs no per-sample copies.
    std::vector<float> frameEnvelope;
    std::vector<float> sortedFrameEnvelope;
    std::vector<float> normalisedFrames;
    float normalisedTail = 0.0f;
    int envelopeLength = 0;

    std::vector<float> rmsHistory;
    int historyIndex = 0;
    HfcMeter hfcMeter;
};
} // namespace corpusmaker
