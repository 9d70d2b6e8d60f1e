#include "InstanceLifetimeLock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vesk
{
namespace
{
    // A thread whose message thread did not answer gives later attempts only a moment: one
    // instance is built and torn down under several of these locks, and that message thread is
    // still waiting for the same work.
    thread_local double lastGiveUpMs = -1.0e9;
    constexpr double giveUpMemoryMs = 5000.0;
    constexpr int briefWaitMs = 20;

    // Tries to lock the message manager for at most waitMs; a watchdog aborts the attempt when
    // the time is up (JUCE's own lock waits for ever or until a thread is asked to exit).
    bool tryLockFor (juce::MessageManager::Lock& lock, int waitMs)
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;

        // One deadline for both threads: a watchdog that gave up before the caller's last
        // attempt began would leave that attempt waiting for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitMs);

        std::thread watchdog ([&]
                              {
                                  std::unique_lock<std::mutex> guard (mutex);
                                  if (finished.wait_until (guard, deadline, [&] { return done; }))
                                      return;

                                  // Past the deadline, abort whatever attempt is still waiting until the caller stops.
                                  while (! done)
                                  {
                                      lock.abort();
                                      finished.wait_for (guard, std::chrono::milliseconds (2), [&] { return done; });
                                  } });

        bool gained = false;

        // tryEnter may also return false spuriously: it is tried again until the time is up.
        while (!gained && std::chrono::steady_clock::now() < deadline)
            gained = lock.tryEnter();

        {
            const std::lock_guard<std::mutex> guard (mutex);
            done = true;
        }

        finished.notify_one();
        watchdog.join();
        return gained;
    }
} // namespace

InstanceLifetimeLock::InstanceLifetimeLock()
{
    acquire();
}

InstanceLifetimeLock::~InstanceLifetimeLock()
{
    release();
}

void InstanceLifetimeLock::acquire()
{
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (lock != nullptr || messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto waitMs = now - lastGiveUpMs < giveUpMemoryMs ? briefWaitMs : waitLimitMs;
    auto attempt = std::make_unique<juce::MessageManager::Lock>();

    if (tryLockFor (*attempt, waitMs))
    {
        lock = std::move (attempt);
        return;
    }

    lastGiveUpMs = juce::Time::getMillisecondCounterHiRes();
}

void InstanceLifetimeLock::release()
{
    if (lock != nullptr)
    {
        lock->exit();
        lock.reset();
    }
}
} // namespace vesk
