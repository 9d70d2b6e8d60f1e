#pragma once

#include <cstdint>

namespace sonaplex::audio
{
/** The reserved sound id of the silence entry of every library. */
constexpr int32_t kSilenceId = 1111111;

/** One analysed frame of a library (a point), or a transient with its q, r and s. */
struct SoundPoint
{
    int32_t id = 0;   // start of the frame in samples at the analysis rate
    float x = 0.0f;   // peak level
    float y = 0.0f;   // spectral centroid in Hz
    float z = 0.0f;   // spectral flatness
    int32_t name = 0; // the sound's seven-digit id
    int32_t q = 0;    // transients: absolute sample index of the transient
    float r = 0.0f;   // transients: detection value
    int32_t s = 0;    // transients: length in samples
};

static_assert (sizeof (SoundPoint) == 32, "eight 4-byte fields");
} // namespace sonaplex::audio
