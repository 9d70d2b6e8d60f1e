#include "InstanceLifetimeLock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesk
{
namespace
{
    // A thread whose message thread was found blocked gives later attempts only a moment of it:
    // one instance is built and torn down under several of these locks, and that message thread
    // is still waiting for the same work.
    thread_local double lastGiveUpMs = -1.0e9;
    constexpr double giveUpMemoryMs = 5000.0;
    constexpr int briefWaitMs = 20;

    // The kernel's number of the message thread, recorded on it; 0 while unknown.
    std::atomic<pid_t> messageThreadTask{0};
    std::atomic<juce::Thread::ThreadID> messageThreadOfTask{nullptr};

    void recordMessageThreadSoon()
    {
        juce::MessageManager::callAsync ([]
                                         {
                                             messageThreadOfTask = nullptr;
                                             messageThreadTask = static_cast<pid_t> (::syscall (SYS_gettid));
                                             messageThreadOfTask = juce::Thread::getCurrentThreadId(); });
    }

    // The message thread's kernel number, when recorded for the thread that is the message thread
    // now. The thread is read on both sides of the number, so that a number being recorded for
    // another thread meanwhile is never taken for this one's.
    pid_t currentMessageThreadTask()
    {
        auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
        const auto before = messageThreadOfTask.load();
        const auto task = messageThreadTask.load();
        if (messageManager == nullptr || before == nullptr || before != messageThreadOfTask.load() || before != messageManager->getCurrentMessageThread())
            return 0;
        return task;
    }

    // Whether the thread sleeps (state S: waiting for a lock, an event or another thread), as
    // opposed to running or waiting to run (R), which a busy machine can make last any time. A
    // thread that has ended runs nothing either.
    bool isAsleep (pid_t task)
    {
        char path[64];
        std::snprintf (path, sizeof (path), "/proc/self/task/%d/stat", static_cast<int> (task));
        const auto fd = ::open (path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true;
        char text[512];
        const auto length = ::read (fd, text, sizeof (text) - 1);
        ::close (fd);
        if (length <= 0)
            return true;
        text[length] = 0;
        // The state follows the name, which is in parentheses and may hold any character.
        const auto* nameEnd = std::strrchr (text, ')');
        if (nameEnd == nullptr || nameEnd[1] != ' ')
            return true;
        const auto state = nameEnd[2];
        return state == 'S' || state == 'Z' || state == 'X';
    }

    // Tries to lock the message manager; a watchdog aborts the attempt once the message thread
    // has been seen asleep throughout waitMs, taken then to wait for this very thread. A message
    // thread that runs, or waits to run however long, is waited for: given up on, the instance
    // would be built or torn down while its timers run. Where the message thread's number is not
    // known yet, waitMs is the limit (JUCE's own lock waits for ever or until a thread is asked
    // to exit).
    bool tryLockFor (juce::MessageManager::Lock& lock, int waitMs)
    {
        using Clock = std::chrono::steady_clock;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false, gaveUp = false;
        const auto task = currentMessageThreadTask();
        if (task == 0)
            recordMessageThreadSoon();

        std::thread watchdog ([&]
                              {
                                  std::unique_lock<std::mutex> guard (mutex);
                                  auto asleepSince = Clock::now();
                                  for (;;)
                                  {
                                      if (finished.wait_for (guard, std::chrono::milliseconds (2), [&] { return done; }))
                                          return;
                                      const auto now = Clock::now();
                                      if (task != 0 && ! isAsleep (task))
                                          asleepSince = now;
                                      if (now - asleepSince >= std::chrono::milliseconds (waitMs))
                                          break;
                                  }

                                  // Given up: abort whatever attempt is still waiting until the caller stops.
                                  gaveUp = true;
                                  while (! done)
                                  {
                                      lock.abort();
                                      finished.wait_for (guard, std::chrono::milliseconds (2), [&] { return done; });
                                  } });

        bool gained = false;

        // tryEnter may also return false spuriously: it is tried again until the watchdog gives up.
        while (!gained)
        {
            gained = lock.tryEnter();
            const std::lock_guard<std::mutex> guard (mutex);
            if (gaveUp)
                break;
        }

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
