#include "MessageTimer.h"

#include "InstanceGate.h"
#include "ProcessEnd.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace vesk
{
const char* const MessageTimer::threadName = "Vesk Timer";

/** The shared thread: at each timer's due time it posts that timer's callback to the message
    thread and sets the next due time. */
class MessageTimer::Clock : public std::enable_shared_from_this<MessageTimer::Clock>
{
public:
    Clock()
        : thread ([this]
                  { run(); })
    {
    }

    ~Clock()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            ending = true;
        }
        wake.notify_all();
        // No deadline: however long a starved thread takes to run, it is waited for.
        thread.join();
    }

    void schedule (MessageTimer& timer, int intervalMs)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            watchJucesShutdown();
            const auto period = std::chrono::milliseconds (intervalMs);
            const auto due = Steady::now() + period;
            const auto found = findEntry (timer);
            if (found != entries.end())
                *found = {&timer, period, due};
            else
                entries.push_back ({&timer, period, due});
        }
        wake.notify_all();
    }

    /** Once this returns nothing is posted until a timer is scheduled again. */
    void stopPosting()
    {
        const std::lock_guard<std::mutex> guard (lock);
        isPosting = false;
    }

    /** Once this returns the timer is never posted again. */
    void remove (MessageTimer& timer)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = findEntry (timer);
        if (found != entries.end())
            entries.erase (found);
    }

private:
    using Steady = std::chrono::steady_clock;

    // JUCE's shutdown deletes these before its message manager. A timer of an instance that
    // outlives it (one a stalled disk keeps) posted on meanwhile, into a message manager being
    // destroyed: its queue's lock could be taken after it was gone.
    struct ShutdownWatch final : private juce::DeletedAtShutdown
    {
        explicit ShutdownWatch (std::weak_ptr<Clock> watched)
            : clock (std::move (watched))
        {
        }

        ~ShutdownWatch() override
        {
            if (const auto watched = clock.lock())
                watched->stopPosting();
        }

        std::weak_ptr<Clock> clock;
    };

    // With the lock held. A timer scheduled again is one of a JUCE started again.
    void watchJucesShutdown()
    {
        if (isPosting && isWatched)
            return;
        isPosting = true;
        isWatched = true;
        new ShutdownWatch (weak_from_this());
    }

    struct Entry
    {
        MessageTimer* timer;
        std::chrono::milliseconds period;
        Steady::time_point due;
    };

    std::vector<Entry>::iterator findEntry (MessageTimer& timer)
    {
        return std::find_if (entries.begin(), entries.end(), [&timer] (const Entry& e)
                             { return e.timer == &timer; });
    }

    void run()
    {
        ::pthread_setname_np (::pthread_self(), threadName);
        std::unique_lock<std::mutex> guard (lock);

        while (!ending)
        {
            const auto now = Steady::now();
            auto next = Steady::time_point::max();

            // Once the process ends nothing of the plug-in's runs on the message thread any more:
            // nothing is posted from then on. Nor from JUCE's shutdown until a timer is scheduled
            // in a JUCE started again.
            if (ProcessEnd::hasBegun() || !isPosting)
            {
                wake.wait (guard, [this]
                           { return ending || (isPosting && !ProcessEnd::hasBegun()); });
                continue;
            }

            for (auto& entry : entries)
            {
                if (entry.due <= now)
                {
                    // Posted under the lock, so that a timer being removed is never posted after.
                    entry.due = now + entry.period;
                    entry.timer->triggerAsyncUpdate();
                }
                next = std::min (next, entry.due);
            }

            if (next == Steady::time_point::max())
                wake.wait (guard);
            else
                wake.wait_until (guard, next);
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::vector<Entry> entries;
    bool ending = false;
    bool isPosting = true;
    bool isWatched = false;
    std::thread thread; // last: everything it uses is built before it starts
};

namespace
{
    /** The clock every timer alive shares; a new one once all have gone. Kept on the heap and
        never destroyed, so that timers of instances a host never deletes outlive it at the
        process's end. */
    template <typename Clock>
    std::shared_ptr<Clock> sharedClock()
    {
        struct Shared
        {
            std::mutex lock;
            std::weak_ptr<Clock> current;
        };
        static auto* const shared = new Shared();
        const std::lock_guard<std::mutex> guard (shared->lock);
        auto clock = shared->current.lock();
        if (clock == nullptr)
        {
            clock = std::make_shared<Clock>();
            shared->current = clock;
        }
        return clock;
    }
} // namespace

MessageTimer::MessageTimer (Owner owner)
    : clock (sharedClock<Clock>())
    , gate (owner == Owner::instanceBeingBuilt ? InstanceGate::ofInstanceBeingBuilt() : nullptr)
{
}

MessageTimer::~MessageTimer()
{
    stopTimer();
    // The last timer joins the clock's thread here.
    clock.reset();
}

void MessageTimer::startTimer (int intervalMs)
{
    if (intervalMs <= 0)
    {
        stopTimer();
        return;
    }

    interval = intervalMs;
    clock->schedule (*this, intervalMs);
}

void MessageTimer::startTimerHz (int timesPerSecond)
{
    if (timesPerSecond <= 0)
        stopTimer();
    else
        startTimer (juce::jmax (1, 1000 / timesPerSecond));
}

void MessageTimer::stopTimer()
{
    interval = 0;
    clock->remove (*this);
    cancelPendingUpdate();
}

void MessageTimer::handleAsyncUpdate()
{
    if (gate != nullptr && !gate->isOpen())
        return;

    const ProcessEnd::Entry entry;

    if (entry && isTimerRunning())
        timerCallback();
}
} // namespace vesk
