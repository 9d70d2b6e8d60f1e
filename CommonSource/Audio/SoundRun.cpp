#include "SoundRun.h"

#include "Library/SoundStore.h"
#include "RoundedSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SONAPLEX_SOUND_RUN_AVX2 1
#endif

namespace sonaplex::audio
{
namespace
{
#if SONAPLEX_SOUND_RUN_AVX2
    // Four doubles' masks (all ones or all zeros) as four floats.
    __attribute__ ((target ("avx2"))) inline __m128 narrow (__m256d mask) noexcept
    {
        const auto low = _mm256_castpd256_pd128 (mask);
        const auto high = _mm256_extractf128_pd (mask, 1);
        return _mm_shuffle_ps (_mm_castpd_ps (low), _mm_castpd_ps (high), _MM_SHUFFLE (2, 0, 2, 0));
    }

    // SoundRun::interpolate eight positions at a time, on processors that have the instructions:
    // the same operations in the same order in every lane, the samples gathered at indices held
    // inside the sound and the lanes outside masked. Returns how many positions it did.
    __attribute__ ((target ("avx2"))) int interpolateEightWide (const float* samples, int length, const double* positions, int count, float* values) noexcept
    {
        const auto zero = _mm256_setzero_pd();
        const auto end = _mm256_set1_pd (static_cast<double> (length));
        const auto oneD = _mm256_set1_pd (1.0);
        const auto two = _mm256_set1_ps (2.0f);
        const auto one = _mm256_set1_ps (1.0f);
        const auto half = _mm256_set1_ps (0.5f);
        const auto firstIndex = _mm256_setzero_si256();
        const auto secondIndex = _mm256_set1_epi32 (1);
        const auto lastIndex = _mm256_set1_epi32 (length - 1);
        const auto beforeLast = _mm256_set1_epi32 (length - 2);
        int i = 0;
        for (; i + 8 <= count; i += 8)
        {
            const auto p0 = _mm256_loadu_pd (positions + i);
            const auto p1 = _mm256_loadu_pd (positions + i + 4);
            const auto inside = _mm256_set_m128 (narrow (_mm256_and_pd (_mm256_cmp_pd (p1, zero, _CMP_GE_OQ), _mm256_cmp_pd (p1, end, _CMP_LT_OQ))),
                                                 narrow (_mm256_and_pd (_mm256_cmp_pd (p0, zero, _CMP_GE_OQ), _mm256_cmp_pd (p0, end, _CMP_LT_OQ))));
            const auto i0 = _mm256_cvttpd_epi32 (p0);
            const auto i1 = _mm256_cvttpd_epi32 (p1);
            const auto f0 = _mm256_sub_pd (p0, _mm256_cvtepi32_pd (i0));
            const auto f1 = _mm256_sub_pd (p1, _mm256_cvtepi32_pd (i1));
            const auto whole = _mm256_set_m128 (narrow (_mm256_cmp_pd (f1, zero, _CMP_EQ_OQ)), narrow (_mm256_cmp_pd (f0, zero, _CMP_EQ_OQ)));
            const auto c = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_add_pd (f1, oneD)), _mm256_cvtpd_ps (_mm256_add_pd (f0, oneD)));
            const auto index = _mm256_set_m128i (i1, i0);
            const auto interior = _mm256_castsi256_ps (_mm256_and_si256 (_mm256_cmpgt_epi32 (index, firstIndex), _mm256_cmpgt_epi32 (lastIndex, index)));

            const auto middle = _mm256_min_epi32 (_mm256_max_epi32 (index, secondIndex), beforeLast);
            const auto s0 = _mm256_i32gather_ps (samples, _mm256_sub_epi32 (middle, secondIndex), 4);
            const auto s2 = _mm256_i32gather_ps (samples, _mm256_add_epi32 (middle, secondIndex), 4);
            const auto s1 = _mm256_i32gather_ps (samples, _mm256_min_epi32 (_mm256_max_epi32 (index, firstIndex), lastIndex), 4);

            const auto cMinus2 = _mm256_sub_ps (c, two);
            const auto cMinus1 = _mm256_sub_ps (c, one);
            const auto t0 = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (cMinus2, cMinus1), half), s0);
            const auto t1 = _mm256_mul_ps (_mm256_mul_ps (cMinus2, c), s1);
            const auto t2 = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (cMinus1, c), half), s2);
            const auto between = _mm256_and_ps (interior, _mm256_add_ps (_mm256_sub_ps (t0, t1), t2));
            const auto value = _mm256_blendv_ps (between, s1, whole);
            _mm256_storeu_ps (values + i, _mm256_and_ps (inside, value));
        }
        return i;
    }

    // SoundRun::interpolate at start + i * step for i in [0, count) in groups of eight, for positions
    // at least one sample in and nine samples short of the end of the sound, step at most one: the
    // positions computed in the registers (exactly, as findStep promises), and the eight lanes'
    // samples, no more than eight apart, loaded from where the first lane reads and moved into
    // their lanes. Weighted, each value times its weight is added to out (as out[i] += v * w);
    // otherwise the values are stored in out. Returns how many it did (a multiple of eight).
    template <bool weighted>
    __attribute__ ((target ("avx2"))) int eightWideAlong (const float* samples, double start, double step, int count, float* out, const float* weights) noexcept
    {
        // Every position of the run is a multiple of u = 2^-fractionBits below 2^53 u (findStep
        // keeps the run between two powers of two): held as that multiple, a 64-bit integer, its
        // whole part is a shift and its fraction a mask, both exact, and 1 + fraction is put
        // together as the double it is, so the lanes do in integers what the double arithmetic did.
        uint64_t bits = 0;
        std::memcpy (&bits, &start, sizeof (bits));
        const auto exponentField = static_cast<int> ((bits >> 52) & 0x7ff);
        const auto fractionBits = 1075 - exponentField;
        const auto first0 = static_cast<long long> ((bits & ((uint64_t (1) << 52) - 1)) | (uint64_t (1) << 52));
        const auto stride = static_cast<long long> (std::ldexp (step, fractionBits));
        auto p0 = _mm256_add_epi64 (_mm256_set1_epi64x (first0), _mm256_setr_epi64x (0, stride, 2 * stride, 3 * stride));
        auto p1 = _mm256_add_epi64 (p0, _mm256_set1_epi64x (4 * stride));
        const auto eightSteps = _mm256_set1_epi64x (8 * stride);
        const auto wholeShift = _mm_cvtsi32_si128 (fractionBits);
        const auto fractionShift = _mm_cvtsi32_si128 (52 - fractionBits);
        const auto fractionMask = _mm256_set1_epi64x (static_cast<long long> ((uint64_t (1) << fractionBits) - 1));
        const auto oneBits = _mm256_set1_epi64x (0x3ff0000000000000LL);
        const auto zero = _mm256_setzero_si256();
        const auto two = _mm256_set1_ps (2.0f);
        const auto one = _mm256_set1_ps (1.0f);
        const auto half = _mm256_set1_ps (0.5f);

        int i = 0;
        for (; i + 8 <= count; i += 8)
        {
            const auto f0 = _mm256_and_si256 (p0, fractionMask);
            const auto f1 = _mm256_and_si256 (p1, fractionMask);
            const auto c = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_castsi256_pd (_mm256_or_si256 (_mm256_sll_epi64 (f1, fractionShift), oneBits))),
                                            _mm256_cvtpd_ps (_mm256_castsi256_pd (_mm256_or_si256 (_mm256_sll_epi64 (f0, fractionShift), oneBits))));
            // The whole parts, eight 64-bit lanes into eight 32-bit ones in order.
            const auto packed = _mm256_castps_si256 (_mm256_shuffle_ps (_mm256_castsi256_ps (_mm256_srl_epi64 (p0, wholeShift)), _mm256_castsi256_ps (_mm256_srl_epi64 (p1, wholeShift)), _MM_SHUFFLE (2, 0, 2, 0)));
            const auto index = _mm256_permute4x64_epi64 (packed, _MM_SHUFFLE (3, 1, 2, 0));
            p0 = _mm256_add_epi64 (p0, eightSteps);
            p1 = _mm256_add_epi64 (p1, eightSteps);
            const auto first = _mm256_cvtsi256_si32 (index);
            const auto lane = _mm256_sub_epi32 (index, _mm256_set1_epi32 (first));
            const auto s0 = _mm256_permutevar8x32_ps (_mm256_loadu_ps (samples + first - 1), lane);
            const auto s1 = _mm256_permutevar8x32_ps (_mm256_loadu_ps (samples + first), lane);
            const auto s2 = _mm256_permutevar8x32_ps (_mm256_loadu_ps (samples + first + 1), lane);

            const auto cMinus2 = _mm256_sub_ps (c, two);
            const auto cMinus1 = _mm256_sub_ps (c, one);
            const auto t0 = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (cMinus2, cMinus1), half), s0);
            const auto t1 = _mm256_mul_ps (_mm256_mul_ps (cMinus2, c), s1);
            const auto t2 = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (cMinus1, c), half), s2);
            auto value = _mm256_add_ps (_mm256_sub_ps (t0, t1), t2);
            // Whole positions (rare along a run) read the sample itself.
            const auto whole0 = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (f0, zero));
            const auto whole1 = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (f1, zero));
            if ((_mm256_movemask_pd (whole0) | _mm256_movemask_pd (whole1)) != 0)
                value = _mm256_blendv_ps (value, s1, _mm256_set_m128 (narrow (whole1), narrow (whole0)));

            if constexpr (weighted)
                _mm256_storeu_ps (out + i, _mm256_add_ps (_mm256_loadu_ps (out + i), _mm256_mul_ps (value, _mm256_loadu_ps (weights + i))));
            else
                _mm256_storeu_ps (out + i, value);
        }
        return i;
    }

    // Asked once at start-up, not on the audio thread.
    const bool cpuHasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
#endif
} // namespace

bool SoundRun::findStep (double start, double increment, int count, double& step) noexcept
{
    const auto additions = std::max (count - 1, 1);
    return RoundedSteps::exactRun (start, increment, additions, step) >= additions;
}

void SoundRun::fillPositions (double start, double increment, int count, double* positions) noexcept
{
    if (double step = 0.0; findStep (start, increment, count, step))
    {
        for (int i = 0; i < count; ++i)
            positions[i] = start + static_cast<double> (i) * step;
        return;
    }

    auto position = start;
    for (int i = 0; i < count; ++i)
    {
        positions[i] = position;
        position += increment;
    }
}

namespace
{
    // Whether the run from start can be read by eightWideAlong: steps of at most one sample, in
    // closed form, every position from the second sample to the tenth from the end.
    bool isPlainRun (int length, double start, double increment, int count, double& step) noexcept
    {
#if SONAPLEX_SOUND_RUN_AVX2
        return cpuHasAvx2 && count >= 8 && increment <= 1.0 && start >= 1.0 && SoundRun::findStep (start, increment, count, step) && step > 0.0
               && step <= 1.0 && start + static_cast<double> (count) * step < static_cast<double> (length) - 9.0;
#else
        juce::ignoreUnused (length, start, increment, count, step);
        return false;
#endif
    }

    // Where a run's values go: stored, or weighed and added (out[i] += v * weights[i]).
    template <bool weighted>
    void deliver (const float* values, int count, float* out, const float* weights) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            if constexpr (weighted)
                out[i] += values[i] * weights[i];
            else
                out[i] = values[i];
        }
    }

    // SoundRun::read and SoundRun::addWeighted: a plain run eight lanes wide with its last few
    // through the general reader, any other run through fillPositions and interpolate.
    template <bool weighted>
    double readAlong (const float* samples, int length, double start, double increment, int count, float* out, const float* weights) noexcept
    {
        float values[64];
        double positions[64];
        if (double step = 0.0; isPlainRun (length, start, increment, count, step))
        {
#if SONAPLEX_SOUND_RUN_AVX2
            const auto done = eightWideAlong<weighted> (samples, start, step, count, out, weights);
#else
            const auto done = 0;
#endif
            for (int i = done; i < count; i += 64)
            {
                const auto n = std::min (64, count - i);
                for (int m = 0; m < n; ++m)
                    positions[m] = start + static_cast<double> (i + m) * step;
                SoundRun::interpolate (samples, length, positions, n, values);
                deliver<weighted> (values, n, out + i, weights + (weighted ? i : 0));
            }
            return start + static_cast<double> (count - 1) * step;
        }

        auto position = start;
        for (int done = 0; done < count;)
        {
            const auto n = std::min (64, count - done);
            SoundRun::fillPositions (position, increment, n, positions);
            SoundRun::interpolate (samples, length, positions, n, values);
            deliver<weighted> (values, n, out + done, weights + (weighted ? done : 0));
            done += n;
            position = done < count ? positions[n - 1] + increment : positions[n - 1];
        }
        return position;
    }
} // namespace

double SoundRun::read (const float* samples, int length, double start, double increment, int count, float* values) noexcept
{
    return readAlong<false> (samples, length, start, increment, count, values, nullptr);
}

double SoundRun::addWeighted (const float* samples, int length, double start, double increment, int count, const float* weights, float* out) noexcept
{
    return readAlong<true> (samples, length, start, increment, count, out, weights);
}

void SoundRun::interpolate (const float* samples, int length, const double* positions, int count, float* values) noexcept
{
    int i = 0;
#if SONAPLEX_SOUND_RUN_AVX2
    if (cpuHasAvx2 && length >= 3)
        i = interpolateEightWide (samples, length, positions, count, values);
#endif
    for (; i < count; ++i)
        values[i] = SoundStore::interpolate (samples, length, positions[i]);
}
} // namespace sonaplex::audio
