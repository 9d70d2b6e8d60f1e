#pragma once

#include <mutex>

namespace corpusmaker
{
/** The one lock around FFTW plan creation and destruction, whose planner is not thread-safe; execution needs no lock. */
std::mutex& getFftwPlanLock();
} // namespace corpusmaker
