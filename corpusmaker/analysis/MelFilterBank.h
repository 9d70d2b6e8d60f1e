#pragma once

#include <vector>

namespace corpusmaker
{
/** Triangular mel-band weights over the bins of a real FFT, and the band energies of a magnitude spectrum. */
class MelFilterBank
{
public:
    /** Five bands over a 512-sample frame at 44,100 Hz. */
    MelFilterBank();

    /** Recomputes the weights from the current bands, frame size and rate. */
    void rebuild();

    /** Sets the frame size (bins = frameSize / 2 + 1) and the band count, then rebuilds. */
    void setFrameSizeAndBands (int frameSize, int bands);

    /** Sets the rate in Hz and rebuilds. */
    void setSampleRate (int rate);

    /** Per band, the sum over bins of magnitude squared times the band's weight; one value per band. */
    std::vector<float> bandEnergies (const std::vector<float>& magnitudes) const;

    /** Writes the band energies into out (sized to the band count); allocates only when it grows. */
    void bandEnergiesInto (const float* magnitudes, int numBins, std::vector<float>& out) const;

    /** 1127 ln (1 + f / 700). */
    static float hzToMel (float hz);

    /** 700 (exp (m / 1127) - 1). */
    static float melToHz (float mel);

    int getBands() const noexcept { return bands; }
    int getFrameSize() const noexcept { return frameSize; }
    int getBins() const noexcept { return bins; }
    int getSampleRate() const noexcept { return sampleRate; }

    /** The bin of each band edge, lowest first: bands + 2 values. */
    const std::vector<int>& getEdgeBins() const noexcept { return edgeBins; }

    /** Row b holds band b's weight for every bin. */
    const std::vector<std::vector<float>>& getWeights() const noexcept { return weights; }

private:
    int bands = 5;
    int frameSize = 512;
    int bins = 257;
    int sampleRate = 44100;
    std::vector<std::vector<float>> weights;
    std::vector<int> edgeBins;
    std::vector<int> firstBin, lastBin; // the non-zero stretch of each row
};
} // namespace corpusmaker
