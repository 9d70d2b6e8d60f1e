#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace corpusmaker
{
/** Whole-buffer sample-rate conversion of one channel with libsoxr at very-high quality. */
class SoxrResampler
{
public:
    /** trunc (length x destinationRate / sourceRate): the exact output length of a conversion. */
    static int64_t outputLength (int64_t length, double sourceRate, double destinationRate);

    /**
        Converts length samples into out (resized to outputLength). Returns false when the converter
        fails or shouldStop says so between chunks.
    */
    static bool resample (const float* in, int64_t length, double sourceRate, double destinationRate, std::vector<float>& out, const std::function<bool()>& shouldStop = {});
};
} // namespace corpusmaker
