#pragma once

#include <corpusmaker/analysis/FrameAnalyser.h>

namespace corpusmaker
{
/** The high-frequency content (sum of k x |X[k]|) of whole 512-sample frames. */
class HfcMeter
{
public:
    static constexpr int frameSize = 512;

    HfcMeter();

    /** Replaces the meter's frame with 512 samples and returns its high-frequency content. */
    float frameHfc (const float* frame) noexcept;

    /** The analyser behind the meter (its rate and mel bands change nothing measured here). */
    FrameAnalyser& getAnalyser() noexcept { return analyser; }

private:
    FrameAnalyser analyser;
};
} // namespace corpusmaker
