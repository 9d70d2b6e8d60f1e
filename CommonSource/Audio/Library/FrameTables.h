#pragma once

#include "SoundPoint.h"

#include <memory>
#include <vector>

namespace sonaplex::audio
{
/**
    The frames of a library database as read with a voice's regions: the points and the
    transients in ascending y, with their y, x and z columns side by side for the searches.
    Read-only once made, so the voices loading the same table share one (none copies it); freed
    with its last holder. Any thread.
*/
class FrameTables
{
public:
    /** Tables of these frames (already in ascending y). */
    static std::shared_ptr<const FrameTables> make (std::vector<SoundPoint> points, std::vector<SoundPoint> transients);

    /** Tables without frames: what a search holds until it reads some. */
    static std::shared_ptr<const FrameTables> none() { return make ({}, {}); }

    /** The tables with frames alive in the process, each counted once however many voices share
        it (for tests and the memory tool). */
    static int getNumLive() noexcept;

    ~FrameTables();

    std::vector<SoundPoint> points, transients;
    std::vector<float> transientYs;
    std::vector<float> pointYs, pointXs, pointZs, transientXs, transientZs;

private:
    FrameTables() = default;

    bool isCounted = false; // read from a database: one of the live tables

    FrameTables (const FrameTables&) = delete;
    FrameTables& operator= (const FrameTables&) = delete;
};
} // namespace sonaplex::audio
