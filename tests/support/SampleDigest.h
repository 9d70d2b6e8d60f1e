#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace sonaplex::test
{
/** FNV-1a over samples' bit patterns: any change to the last bit of any sample changes it. */
struct SampleDigest
{
    uint64_t hash = 14695981039346656037ull;

    void add (float x) noexcept
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof (bits));
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }

    void add (const float* samples, size_t n) noexcept
    {
        for (size_t i = 0; i < n; ++i)
            add (samples[i]);
    }

    void add (const std::vector<float>& samples) noexcept { add (samples.data(), samples.size()); }
};
} // namespace sonaplex::test
