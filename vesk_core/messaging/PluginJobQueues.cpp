#include "PluginJobQueues.h"

#include <vesk_core/utils/ErrorReporter.h>

namespace vesk
{
PluginJobQueues::PluginJobQueues()
{
    startTimer (timerIntervalMs);
}

PluginJobQueues::~PluginJobQueues()
{
    stopTimer();
}

void PluginJobQueues::timerCallback()
{
    messageThreadJobs.runPending();
    reportDroppedJobs();
}

void PluginJobQueues::disableAll() noexcept
{
    messageThreadJobs.enabled = false;
    audioThreadJobs.enabled = false;
    parameterJobs.enabled = false;
}

void PluginJobQueues::reportDroppedJobs()
{
    // Producers (the audio thread among them) only count; reporting happens here, on the
    // message thread, and a flood of drops yields one log line, not one per tick.
    const std::array<std::pair<JobFifo*, const char*>, 3> queues{{{&messageThreadJobs, "message-thread"},
                                                                  {&audioThreadJobs, "audio-thread"},
                                                                  {&parameterJobs, "parameter"}}};

    for (size_t i = 0; i < queues.size(); ++i)
    {
        const auto dropped = queues[i].first->takeNumDroppedJobs();

        if (dropped > 0 && !inDropBurst[i])
            reportError (0,
                         juce::String (__LINE__),
                         __FILE__,
                         "The " + juce::String (queues[i].second) + " job queue was full: " + juce::String (dropped)
                             + " jobs were dropped.");

        inDropBurst[i] = dropped > 0;
    }
}
} // namespace vesk
