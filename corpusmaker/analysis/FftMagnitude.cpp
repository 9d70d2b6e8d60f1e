#include "FftMagnitude.h"

#include "FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>

namespace corpusmaker
{
struct FftMagnitude::Plan
{
    explicit Plan (int n)
        : input (static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<size_t> (n))))
        , output (static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * static_cast<size_t> (n / 2 + 1))))
    {
        std::fill (input, input + n, 0.0f);
        handle = FftwPlans::makeRealForward (n, input, output);
    }

    ~Plan()
    {
        FftwPlans::destroy (handle);
        fftwf_free (output);
        fftwf_free (input);
    }

    float* input = nullptr;
    fftwf_complex* output = nullptr;
    fftwf_plan handle = nullptr;

    Plan (const Plan&) = delete;
    Plan& operator= (const Plan&) = delete;
};

FftMagnitude::FftMagnitude() = default;

FftMagnitude::~FftMagnitude()
{
    reset();
}

void FftMagnitude::reset()
{
    ready = false;
}

void FftMagnitude::init (int newSize)
{
    reset();
    size = newSize;
    const auto bins = static_cast<size_t> (std::max (0, newSize / 2 + 1));
    magnitude.assign (bins, 0.0f);
    real.assign (bins, 0.0f);
    imaginary.assign (bins, 0.0f);
    // The new plan is made before the old one goes, so that FFTW's planner is not given back
    // and built again in between.
    auto newPlan = newSize >= 2 ? std::make_unique<Plan> (newSize) : nullptr;
    plan = std::move (newPlan);
    ready = plan != nullptr && plan->handle != nullptr;
}

void FftMagnitude::compute (const float* frame) noexcept
{
    if (!ready)
        return;

    std::copy (frame, frame + size, plan->input);
    fftwf_execute (plan->handle);

    const auto bins = magnitude.size();
    for (size_t k = 0; k < bins; ++k)
    {
        const auto re = plan->output[k][0];
        const auto im = plan->output[k][1];
        real[k] = re;
        imaginary[k] = im;
        magnitude[k] = std::sqrt (re * re + im * im);
    }
}

void FftMagnitude::compute (const std::vector<float>& frame) noexcept
{
    if (static_cast<int> (frame.size()) >= size)
        compute (frame.data());
}

void FftMagnitude::clear() noexcept
{
    std::fill (magnitude.begin(), magnitude.end(), 0.0f);
    std::fill (real.begin(), real.end(), 0.0f);
    std::fill (imaginary.begin(), imaginary.end(), 0.0f);
}
} // namespace corpusmaker
