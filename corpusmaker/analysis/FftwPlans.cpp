#include "FftwPlans.h"

#include <mutex>

namespace corpusmaker
{
namespace
{
    std::mutex& planLock()
    {
        static std::mutex lock;
        return lock;
    }

    // Guarded by planLock.
    int numAlive = 0;

    // Called with planLock held.
    void cleanUpWhenNoneIsLeft()
    {
        if (numAlive == 0)
            fftwf_cleanup();
    }
} // namespace

fftwf_plan FftwPlans::makeRealForward (int size, float* input, fftwf_complex* output)
{
    const std::lock_guard<std::mutex> guard (planLock());
    // FFTW_ESTIMATE: measured plans may pick different codelets from run to run, and stored
    // features must not depend on the timing of the machine.
    const auto plan = fftwf_plan_dft_r2c_1d (size, input, output, FFTW_ESTIMATE);
    if (plan != nullptr)
        ++numAlive;
    else
        cleanUpWhenNoneIsLeft();
    return plan;
}

void FftwPlans::destroy (fftwf_plan plan)
{
    if (plan == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (planLock());
    fftwf_destroy_plan (plan);
    --numAlive;
    cleanUpWhenNoneIsLeft();
}

int FftwPlans::getNumAlive()
{
    const std::lock_guard<std::mutex> guard (planLock());
    return numAlive;
}
} // namespace corpusmaker
