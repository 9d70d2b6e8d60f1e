#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct soxr;

namespace corpusmaker
{
/**
    Sample-rate conversion of one channel with libsoxr at very-high quality. The output has exactly
    outputLength samples whether the input arrives whole or in blocks: soxr's output does not
    depend on how its input is cut, so a long file never needs its whole source in memory.
*/
class SoxrResampler
{
public:
    /** trunc (length x destinationRate / sourceRate): the exact output length of a conversion. */
    static int64_t outputLength (int64_t length, double sourceRate, double destinationRate);

    /**
        Converts length samples into out (resized to outputLength). Returns false when the converter
        fails or shouldStop says so between chunks. May throw std::bad_alloc from resizing out.
    */
    static bool resample (const float* in, int64_t length, double sourceRate, double destinationRate, std::vector<float>& out, const std::function<bool()>& shouldStop = {});

    /** A streaming conversion whose whole output, outputLength (inputLength, ...) samples, goes into one buffer. */
    SoxrResampler (double sourceRate, double destinationRate, float* output, int64_t outputCapacity);
    ~SoxrResampler();

    /** True when the converter could be created. */
    bool isValid() const noexcept { return converter != nullptr; }

    /** Feeds the next count input samples; output past the capacity is dropped. False when soxr fails. */
    bool push (const float* in, size_t count);

    /** Drains the filter's tail and fills what is still missing of the capacity with silence. */
    bool finish();

    /** Output samples written so far. */
    size_t getWritten() const noexcept { return written; }

private:
    struct Deleter
    {
        void operator() (soxr* s) const noexcept;
    };

    std::unique_ptr<soxr, Deleter> converter;
    float* out = nullptr;
    size_t capacity = 0;
    size_t written = 0;

    SoxrResampler (const SoxrResampler&) = delete;
    SoxrResampler& operator= (const SoxrResampler&) = delete;
};
} // namespace corpusmaker
