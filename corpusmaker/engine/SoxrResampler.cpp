/*
 * Converts one channel of float samples between rates through libsoxr, writing straight into a
 * buffer the caller owns. A conversion is any number of push calls followed by one finish, which
 * drains the filter and pads with zeros up to the capacity. Both continue at the shared write
 * position, which stays within the capacity. The static resample sizes the buffer with
 * outputLength and runs that sequence over a whole input.
 */
#include "SoxrResampler.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>

namespace corpusmaker
{
namespace
{
    constexpr size_t chunkSamples = 1 << 16;
} // namespace

void SoxrResampler::Deleter::operator() (soxr* s) const noexcept
{
    soxr_delete (s);
}

int64_t SoxrResampler::outputLength (int64_t length, double sourceRate, double destinationRate)
{
    // A source rate that passes this test and is whole is at least 1, so the integer division
    // below cannot divide by zero.
    if (length <= 0 || sourceRate <= 0.0 || destinationRate <= 0.0)
        return 0;

    // Whole rates are done in integers, where L x dst / src is exact and never lands a hair below an integer.
    if (sourceRate == std::floor (sourceRate) && destinationRate == std::floor (destinationRate)
        && sourceRate < 1.0e7 && destinationRate < 1.0e7 && length < (int64_t{1} << 40))
        return length * static_cast<int64_t> (destinationRate) / static_cast<int64_t> (sourceRate);

    return static_cast<int64_t> (static_cast<double> (length) * destinationRate / sourceRate);
}

// The output pointer is borrowed: it must stay valid, with room for the capacity, until finish
// returns. A negative capacity counts as zero.
SoxrResampler::SoxrResampler (double sourceRate, double destinationRate, float* output, int64_t outputCapacity)
    : out (output)
    , capacity (static_cast<size_t> (std::max<int64_t> (0, outputCapacity)))
{
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;
    converter.reset (soxr_create (sourceRate, destinationRate, 1, &error, &io, &quality, &runtime));
    if (error != nullptr)
        converter.reset();
}

SoxrResampler::~SoxrResampler() = default;

bool SoxrResampler::push (const float* in, size_t count)
{
    if (converter == nullptr)
        return false;

    size_t consumed = 0;
    // One call may take only part of the input, so both offsets advance by what soxr reports. Once
    // the buffer is full, the remaining input is not read.
    while (consumed < count && written < capacity)
    {
        size_t used = 0, produced = 0;
        if (soxr_process (converter.get(), in + consumed, count - consumed, &used, out + written, capacity - written, &produced) != nullptr)
            return false;
        consumed += used;
        written += produced;
        if (used == 0 && produced == 0)
            break;
    }
    return true;
}

bool SoxrResampler::finish()
{
    if (converter == nullptr)
        return false;

    // Null input tells soxr that the input has ended, so no push may follow.
    while (written < capacity)
    {
        size_t produced = 0;
        if (soxr_process (converter.get(), nullptr, 0, nullptr, out + written, capacity - written, &produced) != nullptr)
            return false;
        if (produced == 0)
            break; // the filter's tail has been given out whole; the rest is silence
        written += produced;
    }
    std::fill (out + written, out + capacity, 0.0f);
    return true;
}

bool SoxrResampler::resample (const float* in, int64_t length, double sourceRate, double destinationRate, std::vector<float>& out, const std::function<bool()>& shouldStop)
{
    out.resize (static_cast<size_t> (outputLength (length, sourceRate, destinationRate)));
    // Zero length or a non-positive rate also ends here, as success with empty output.
    if (out.empty())
        return true;

    SoxrResampler converter (sourceRate, destinationRate, out.data(), static_cast<int64_t> (out.size()));
    if (!converter.isValid())
        return false;

    // Fed in chunks only so that a stop request is seen.
    const auto total = static_cast<size_t> (length);
    // 100000 samples go in as 65536 and then 34464.
    for (size_t consumed = 0; consumed < total; consumed += chunkSamples)
    {
        if (shouldStop != nullptr && shouldStop())
            return false;
        if (!converter.push (in + consumed, std::min (chunkSamples, total - consumed)))
            return false;
    }
    return converter.finish();
}
} // namespace corpusmaker
