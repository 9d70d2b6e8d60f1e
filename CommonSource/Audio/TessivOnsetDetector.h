#pragma once

#include "HopAnalysis.h"

#include <corpusmaker/analysis/FftMagnitude.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace sonaplex::audio
{
/**
    Finds onsets in a stream of hops: a log spectral-difference flux of the whitened spectrum against
    its running median, and a level trigger, both behind a 0.1 s retrigger hold. prepare sizes every
    buffer; process and the setters run on the audio thread without allocating.
*/
class TessivOnsetDetector
{
public:
    /** Hop 256, frame 256, 44100 Hz until prepared. */
    TessivOnsetDetector();

    /** Sizes the analyser (frame = 2 x hop) and buffers for rate and hop, and clears all history. */
    void prepare (double sampleRate, int hopSize);

    /** Analyses the first hop samples of channel 0 and sets isOnset(); missing samples count as 0. Audio thread. */
    void process (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Analyses one hop of samples. Audio thread. */
    void processHop (const float* samples, int numSamples) noexcept;

    /** Flux results shared with the other voices of a plug-in (null: none). Not on the audio thread. */
    void setSharedHopAnalysis (SharedHopAnalysis* share) noexcept { hopAnalysis = share; }

    /** Whether the last processed hop was an onset. */
    bool isOnset() const noexcept { return onset; }

    /** The level trigger's threshold in dB (0 dB needs a hop peak above 1.0). Audio thread. */
    void setThreshold (float thresholdDb) noexcept;

    /** Sensitivity 0..1: higher lowers the flux threshold and the history fill. Audio thread. */
    void setSensitivity (float sensitivity) noexcept;

    float getFluxThreshold() const noexcept { return threshold; }
    float getLevelThreshold() const noexcept { return levelThreshold; }
    float getHistoryFill() const noexcept { return historyFill; }
    float getLastFlux() const noexcept { return lastFlux; }
    int getHoldSamples() const noexcept { return holdSamples; }
    int getHistoryLength() const noexcept { return historyLength; }
    int getRingLength() const noexcept { return ringLength; }
    int getHop() const noexcept { return hop; }
    int getFrameSize() const noexcept { return frameSize; }

private:
    void whiten (const float* magnitudes, size_t bins) noexcept;
    float logFlux (size_t bins) noexcept;
    void measureLevels (float& magnitude, float& sumOfSquares) const noexcept;

    bool onset = false;
    std::vector<float> frame;
    corpusmaker::FftMagnitude analyser;
    SharedHopAnalysis* hopAnalysis = nullptr;
    std::vector<float> peaks, peaksAfter;
    std::vector<float> spectrum, fluxRatios;
    std::vector<float> history;
    std::vector<float> sortedHistory;
    std::vector<float> hopSamples;
    int rate = 44100, hop = 256, frameSize = 256;
    int holdSamples = 4410;
    int sinceLast = 4410;
    float fluxScale = 1.92f / 256.0f;
    int historyLength = 17;
    const float historySeconds = 0.1f;
    float historyFill = 0.1f;
    float threshold = 0.9f;
    const float thresholdRange[2] = {0.0f, 1.0f};
    float levelThreshold = 0.9f;
    const float fillRange[2] = {0.07349949f, 0.9f};
    const float spreadRange[2] = {2.0f, 5.0f};
    const float weightRange[2] = {0.4f, 0.7f};
    float spread = 2.0f, weight = 0.4f; // kept from the sensitivity mapping; nothing reads them
    const float whitenFloor = 0.1f;
    const float peakDecay = 0.1f;
    const float fluxEpsilon = 0.01f;
    const float holdSeconds = 0.1f;
    std::vector<float> rmsRing;
    int ringIndex = 0;
    int ringLength = 8;
    const float ringSeconds = 0.05f;
    int historyCount = 0;
    float lastFlux = 0.0f;

    TessivOnsetDetector (const TessivOnsetDetector&) = delete;
    TessivOnsetDetector& operator= (const TessivOnsetDetector&) = delete;
};
} // namespace sonaplex::audio
