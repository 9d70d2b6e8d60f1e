#pragma once

#include <vesk_core/messaging/JobFifo.h>
#include <vesk_core/messaging/MessageTimer.h>

#include <juce_events/juce_events.h>

#include <array>

namespace vesk
{
/** The three job FIFOs of one plug-in instance and the 50 ms message-thread timer that runs
    messageThreadJobs and reports jobs dropped by full FIFOs (once per burst, severity 0). */
class PluginJobQueues : public vesk::MessageTimer
{
public:
    /** Capacity of each FIFO in bytes. */
    static constexpr int capacityBytes = 16384;

    /** Period of the message-thread timer. */
    static constexpr int timerIntervalMs = 50;

    /** Builds the three FIFOs and starts the timer. */
    PluginJobQueues();

    /** Stops the timer; jobs still queued are destroyed, not run (drain them first). */
    ~PluginJobQueues() override;

    /** Message thread: runs messageThreadJobs, then reports new drops. */
    void timerCallback() override;

    /** Clears the enabled flag of all three FIFOs. */
    void disableAll() noexcept;

    /** Message thread: reports jobs dropped since the last call, once per burst of drops. */
    void reportDroppedJobs();

    /** Jobs run on the message thread; posted from the audio thread. */
    JobFifo messageThreadJobs{capacityBytes};

    /** Jobs run on the audio thread; posted from the message thread. */
    JobFifo audioThreadJobs{capacityBytes};

    /** Host parameter values for the audio thread; run before audioThreadJobs. */
    JobFifo parameterJobs{capacityBytes};

private:
    // Whether the last check of each FIFO found new drops: a burst is reported once.
    std::array<bool, 3> inDropBurst{};

    JUCE_DECLARE_NON_COPYABLE (PluginJobQueues)
};
} // namespace vesk
