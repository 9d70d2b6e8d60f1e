#include "SoxrResampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <soxr.h>

namespace corpusmaker
{
namespace
{
    constexpr size_t chunkSamples = 1 << 16;

    struct SoxrDeleter
    {
        void operator() (soxr* s) const noexcept { soxr_delete (s); }
    };
} // namespace

int64_t SoxrResampler::outputLength (int64_t length, double sourceRate, double destinationRate)
{
    if (length <= 0 || sourceRate <= 0.0 || destinationRate <= 0.0)
        return 0;

    // Whole rates are done in integers, where L x dst / src is exact and never lands a hair below an integer.
    if (sourceRate == std::floor (sourceRate) && destinationRate == std::floor (destinationRate)
        && sourceRate < 1.0e7 && destinationRate < 1.0e7 && length < (int64_t{1} << 40))
        return length * static_cast<int64_t> (destinationRate) / static_cast<int64_t> (sourceRate);

    return static_cast<int64_t> (static_cast<double> (length) * destinationRate / sourceRate);
}

bool SoxrResampler::resample (const float* in, int64_t length, double sourceRate, double destinationRate, std::vector<float>& out, const std::function<bool()>& shouldStop)
{
    const auto wanted = static_cast<size_t> (outputLength (length, sourceRate, destinationRate));
    out.resize (wanted);
    if (wanted == 0)
        return true;

    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;
    const std::unique_ptr<soxr, SoxrDeleter> converter (soxr_create (sourceRate, destinationRate, 1, &error, &io, &quality, &runtime));
    if (converter == nullptr || error != nullptr)
        return false;

    size_t consumed = 0;
    size_t written = 0;
    const auto total = static_cast<size_t> (length);

    // Fed in chunks only so that a stop request is seen; soxr's output does not depend on the chunking.
    while (consumed < total && written < wanted)
    {
        if (shouldStop != nullptr && shouldStop())
            return false;

        size_t used = 0, produced = 0;
        const auto chunk = std::min (chunkSamples, total - consumed);
        if (soxr_process (converter.get(), in + consumed, chunk, &used, out.data() + written, wanted - written, &produced) != nullptr)
            return false;
        consumed += used;
        written += produced;
        if (used == 0 && produced == 0)
            break;
    }

    while (written < wanted)
    {
        size_t produced = 0;
        if (soxr_process (converter.get(), nullptr, 0, nullptr, out.data() + written, wanted - written, &produced) != nullptr)
            return false;
        if (produced == 0)
            break; // the filter's tail has been given out whole; the rest is silence
        written += produced;
    }
    std::fill (out.begin() + static_cast<std::ptrdiff_t> (written), out.end(), 0.0f);
    return true;
}
} // namespace corpusmaker
