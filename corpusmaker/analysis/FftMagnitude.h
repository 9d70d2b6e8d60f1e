#pragma once

#include <memory>
#include <vector>

namespace corpusmaker
{
/** The magnitude spectrum of one real frame: an unscaled, unwindowed forward FFT with N/2 + 1 bins. */
class FftMagnitude
{
public:
    FftMagnitude();
    ~FftMagnitude();

    /** Marks the spectrum not ready. */
    void reset();

    /** Prepares for frames of size N (a power of two of at least 2); allocates and plans. */
    void init (int size);

    /** Transforms N samples and stores re, im and |X[k]| for k = 0 ... N/2; does not allocate. */
    void compute (const float* frame) noexcept;

    /** Transforms the first N samples of frame. */
    void compute (const std::vector<float>& frame) noexcept;

    /** Sets every magnitude, real and imaginary value to 0. */
    void clear() noexcept;

    bool isReady() const noexcept { return ready; }
    int getSize() const noexcept { return size; }
    const std::vector<float>& getMagnitudes() const noexcept { return magnitude; }
    const std::vector<float>& getReal() const noexcept { return real; }
    const std::vector<float>& getImaginary() const noexcept { return imaginary; }

private:
    struct Plan;

    std::vector<float> magnitude, real, imaginary;
    bool ready = false;
    int size = 0;
    std::unique_ptr<Plan> plan;

    FftMagnitude (const FftMagnitude&) = delete;
    FftMagnitude& operator= (const FftMagnitude&) = delete;
};
} // namespace corpusmaker
