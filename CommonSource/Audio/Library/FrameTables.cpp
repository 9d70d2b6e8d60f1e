/*
 * Packs frames into a read-only table and splits their coordinates into float columns, while a
 * process-wide count is raised in make and lowered in the destructor.
 */
#include "FrameTables.h"

#include <atomic>

namespace sonaplex::audio
{
namespace
{
    std::atomic<int> liveTables{0};
} // namespace

FrameTables::~FrameTables()
{
    // Only a table that raised the count lowers it, so an empty one leaves the total unchanged.
    if (isCounted)
        liveTables.fetch_sub (1, std::memory_order_relaxed);
}

int FrameTables::getNumLive() noexcept
{
    return liveTables.load (std::memory_order_relaxed);
}

std::shared_ptr<const FrameTables> FrameTables::make (std::vector<SoundPoint> points, std::vector<SoundPoint> transients)
{
    // The constructor is private, out of reach of std::make_shared, hence the plain new.
    std::shared_ptr<FrameTables> made (new FrameTables());
    const auto fill = [] (const std::vector<SoundPoint>& from, std::vector<float>& out, float SoundPoint::*member)
    {
        out.reserve (from.size());
        for (const auto& point : from)
            out.push_back (point.*member);
    };
    made->points = std::move (points);
    made->transients = std::move (transients);
    // Every search holds an empty table until it reads one: only tables with frames count.
    if (!made->points.empty() || !made->transients.empty())
    {
        made->isCounted = true;
        liveTables.fetch_add (1, std::memory_order_relaxed);
    }
    // Filled from the members, as the parameters have been moved from; entry i of a column belongs
    // to frame i.
    fill (made->points, made->pointYs, &SoundPoint::y);
    fill (made->points, made->pointXs, &SoundPoint::x);
    fill (made->points, made->pointZs, &SoundPoint::z);
    fill (made->transients, made->transientXs, &SoundPoint::x);
    fill (made->transients, made->transientZs, &SoundPoint::z);
    fill (made->transients, made->transientYs, &SoundPoint::y);
    return made;
}
} // namespace sonaplex::audio
