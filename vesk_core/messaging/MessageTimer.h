#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vesk
{
class InstanceGate;
} // namespace vesk

namespace vesk
{
/** A timer whose callback runs on the message thread, as juce::Timer's does, for the plug-in's
    work that goes on without an editor.

    The ticks come from one thread of our own, shared by every such timer in the process, which is
    asked to stop and joined, however long it waits to run, when the last timer goes. JUCE's own
    timer thread can only be stopped by JUCE's shutdown, which kills it after 4 s: on a starved
    machine that abort takes the host with it, so a plug-in without an editor never starts it.

    Like juce::Timer: start, stop and ask from any thread; a callback never runs after stopTimer()
    returned on the message thread; a tick the message thread has not yet handled is not doubled.

    A timer made while its thread builds a plug-in instance (InstanceGate::BuildScope) belongs to
    that instance, unless made for the process: its callback runs only while the instance's gate
    is open. No callback runs once the process has begun to end (ProcessEnd). A timer of an
    instance built on a host's thread is destroyed on the message thread, with the rest of what the
    message thread runs of it. */
class MessageTimer : private juce::AsyncUpdater
{
public:
    /** Whom the timer belongs to: the instance its thread is building, if any, or the process
        (a process-wide service made on whatever thread first asks for it). */
    enum class Owner
    {
        instanceBeingBuilt,
        process
    };

    explicit MessageTimer (Owner owner = Owner::instanceBeingBuilt);
    ~MessageTimer() override;

    virtual void timerCallback() = 0;

    /** (Re)starts the ticks, the first one intervalMs from now; 0 or less stops them. */
    void startTimer (int intervalMs);
    void startTimerHz (int timesPerSecond);
    void stopTimer();

    bool isTimerRunning() const noexcept { return interval.load() > 0; }
    int getTimerInterval() const noexcept { return interval.load(); }

    /** The name of the thread that gives every timer its ticks (for tests and diagnostics). */
    static const char* const threadName;

private:
    class Clock;

    void handleAsyncUpdate() override;

    std::shared_ptr<Clock> clock;
    const std::shared_ptr<InstanceGate> gate;
    std::atomic<int> interval{0};

    JUCE_DECLARE_NON_COPYABLE (MessageTimer)
};
} // namespace vesk
