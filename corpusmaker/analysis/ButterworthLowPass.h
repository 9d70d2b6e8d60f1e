#pragma once

namespace corpusmaker
{
/** A second-order Butterworth low-pass in single precision; the frame analyser's smoothing filter. */
class ButterworthLowPass
{
public:
    /** Clears the state and designs the filter for a cut-off of 0.3 of the sample rate. */
    ButterworthLowPass() noexcept;

    /** Designs the filter for a cut-off given as a fraction of the sample rate (below 0.5). */
    void design (float cutoffFraction) noexcept;

    /** design, with the cut-off given in double precision (the pre-warp is still narrowed to float). */
    void design (double cutoffFraction) noexcept;

    /** Runs one sample through the filter; real-time safe. */
    float process (float x) noexcept;

    /** Clears the filter's memory, keeping its coefficients. */
    void resetState() noexcept;

    float getB0() const noexcept { return b0; }
    float getB1() const noexcept { return b1; }
    float getB2() const noexcept { return b2; }
    float getA1() const noexcept { return a1; }
    float getA2() const noexcept { return a2; }

private:
    float a1 = 0.0f, a2 = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};
} // namespace corpusmaker
