#include "DiskLook.h"

#include "ModuleKeeper.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <pthread.h>

namespace sonaplex::platform
{
namespace
{
    using Steady = std::chrono::steady_clock;

    struct Worker
    {
        std::thread thread;
        Steady::time_point busySince = Steady::time_point::max(); // max while idle
        bool isReplaced = false;                                  // stuck: the next thread took the queue
        bool isAbandoned = false;                                 // left behind by the shutdown: answers nothing
        bool hasEnded = false;                                    // its last step under the lock
    };

    struct Queued
    {
        std::uint64_t number;
        DiskLook::Look look;
    };

    // The module's looks and their threads. Never destroyed: a thread left behind with a stuck
    // look still reads it after JUCE's shutdown, or while the process's statics go.
    struct Pool
    {
        std::mutex lock;
        std::condition_variable changed; // a look came or ended, a thread ended, the shutdown
        std::deque<Queued> looks;
        std::vector<std::shared_ptr<Worker>> workers; // not yet joined (or detached)
        std::shared_ptr<Worker> current;              // takes the queue
        std::shared_ptr<Worker> standby;              // waits to take over from a stuck current
        bool isOpen = false;
        int numRunning = 0; // threads that have not ended, left behind ones too
        std::uint64_t numPosted = 0;
        std::set<std::uint64_t> unanswered;

        std::mutex gateLock;
        std::function<void()> gate;

        void post (DiskLook::Look look);
        void shutDown();

    private:
        void run (const std::shared_ptr<Worker>& me);
        bool mayTakeOver (const std::shared_ptr<Worker>& me, std::unique_lock<std::mutex>& guard);
        void start (const std::shared_ptr<Worker>& worker); // with the lock held
        void joinEnded();                                   // with the lock held
        int countLeftBehind() const;                        // with the lock held
        void answered (std::uint64_t number);
    };

    Pool& getPool()
    {
        static auto* const pool = new Pool();
        return *pool;
    }

    void Pool::post (DiskLook::Look look)
    {
        const std::lock_guard<std::mutex> guard (lock);
        isOpen = true;
        joinEnded();
        const auto number = numPosted++;
        unanswered.insert (number);
        looks.push_back ({number, std::move (look)});

        if (current == nullptr)
        {
            current = std::make_shared<Worker>();
            start (current);
        }
        else if (current->busySince != Steady::time_point::max() && standby == nullptr)
        {
            // Busy: a thread stands by to go on with the queue should the look turn out stuck.
            standby = std::make_shared<Worker>();
            start (standby);
        }
        changed.notify_all();
    }

    void Pool::start (const std::shared_ptr<Worker>& worker)
    {
        try
        {
            worker->thread = std::thread ([this, worker]
                                          { run (worker); });
            workers.push_back (worker);
            ++numRunning;
        }
        catch (...)
        {
            // No thread to be had: the looks wait for the next post to try again.
            if (current == worker)
                current = nullptr;
            if (standby == worker)
                standby = nullptr;
        }
    }

    void Pool::joinEnded()
    {
        // An ended thread has only its return left to do, which needs no lock.
        for (auto it = workers.begin(); it != workers.end();)
        {
            if ((*it)->hasEnded)
            {
                (*it)->thread.join();
                it = workers.erase (it);
            }
            else
                ++it;
        }
    }

    int Pool::countLeftBehind() const
    {
        int count = 0;
        for (const auto& worker : workers)
            count += worker->isReplaced && !worker->hasEnded ? 1 : 0;
        return count;
    }

    // The standby's wait: true once it is the current thread, false when it is not needed.
    bool Pool::mayTakeOver (const std::shared_ptr<Worker>& me, std::unique_lock<std::mutex>& guard)
    {
        for (;;)
        {
            if (!isOpen || looks.empty())
                return false;
            if (current == nullptr || current->hasEnded)
                break;
            if (current->busySince == Steady::time_point::max())
                return false;

            const auto stuckAt = current->busySince + std::chrono::milliseconds (DiskLook::stallMs);
            if (Steady::now() >= stuckAt && countLeftBehind() < DiskLook::maxLeftBehind)
            {
                current->isReplaced = true;
                break;
            }
            if (Steady::now() >= stuckAt)
                changed.wait (guard);
            else
                changed.wait_until (guard, stuckAt);
        }
        current = me;
        return true;
    }

    void Pool::run (const std::shared_ptr<Worker>& me)
    {
        ::pthread_setname_np (::pthread_self(), "disk looks");
        std::unique_lock<std::mutex> guard (lock);

        auto isCurrent = me == current || mayTakeOver (me, guard);
        if (standby == me)
            standby = nullptr;

        while (isCurrent && isOpen && !me->isReplaced)
        {
            if (looks.empty())
            {
                changed.wait (guard);
                continue;
            }

            auto next = std::move (looks.front());
            looks.pop_front();
            me->busySince = Steady::now();
            guard.unlock();

            std::function<void()> step;
            {
                const std::lock_guard<std::mutex> locked (gateLock);
                step = gate;
            }
            if (step != nullptr)
                step();

            auto answer = next.look();
            next.look = nullptr;

            guard.lock();
            me->busySince = Steady::time_point::max();
            changed.notify_all();
            if (answer != nullptr && isOpen && !me->isAbandoned)
            {
                juce::MessageManager::callAsync ([this, number = next.number, answer = std::move (answer)]
                                                 {
                                                     answer();
                                                     answered (number); });
            }
            else
            {
                unanswered.erase (next.number);
                // Let go of what the answer holds outside the lock.
                guard.unlock();
                answer = nullptr;
                guard.lock();
            }
        }

        if (current == me)
            current = nullptr;
        me->hasEnded = true;
        --numRunning;
        changed.notify_all();
    }

    void Pool::answered (std::uint64_t number)
    {
        const std::lock_guard<std::mutex> guard (lock);
        unanswered.erase (number);
    }

    void Pool::shutDown()
    {
        std::deque<Queued> dropped;
        std::vector<std::shared_ptr<Worker>> stuck;
        {
            std::unique_lock<std::mutex> guard (lock);
            isOpen = false;
            dropped.swap (looks);
            for (const auto& queued : dropped)
                unanswered.erase (queued.number);
            changed.notify_all();

            // A look in flight may end soon; one on a stalled disk may never.
            const auto deadline = Steady::now() + std::chrono::milliseconds (DiskLook::shutdownWaitMs);
            changed.wait_until (guard, deadline, [this]
                                {
                                    for (const auto& worker : workers)
                                        if (!worker->hasEnded)
                                            return false;
                                    return true; });
            joinEnded();
            stuck.swap (workers);
            for (auto& worker : stuck)
            {
                worker->isReplaced = true;
                worker->isAbandoned = true;
            }
            current = nullptr;
            standby = nullptr;
        }

        if (!stuck.empty())
        {
            // The stuck threads run this module's code again once their disk answers, maybe after
            // the host has unloaded it: it stays loaded for them.
            keepThisModuleLoaded();
            for (auto& worker : stuck)
                worker->thread.detach();
        }
    }
} // namespace

JUCE_IMPLEMENT_SINGLETON (DiskLook)

DiskLook::DiskLook() = default;

DiskLook::~DiskLook()
{
    getPool().shutDown();
    clearSingletonInstance();
}

void DiskLook::post (Look look)
{
    if (look != nullptr && getInstance() != nullptr)
        getPool().post (std::move (look));
}

void DiskLook::setGateForTests (std::function<void()> newGate)
{
    auto& pool = getPool();
    const std::lock_guard<std::mutex> locked (pool.gateLock);
    pool.gate = std::move (newGate);
}

std::uint64_t DiskLook::getNumPosted()
{
    auto& pool = getPool();
    const std::lock_guard<std::mutex> guard (pool.lock);
    return pool.numPosted;
}

bool DiskLook::haveAnswered (std::uint64_t numPosted)
{
    auto& pool = getPool();
    const std::lock_guard<std::mutex> guard (pool.lock);
    return pool.unanswered.empty() || *pool.unanswered.begin() >= numPosted;
}

int DiskLook::getNumThreads()
{
    auto& pool = getPool();
    const std::lock_guard<std::mutex> guard (pool.lock);
    return pool.numRunning;
}
} // namespace sonaplex::platform
