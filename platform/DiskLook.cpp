#include "DiskLook.h"

#include "ModuleKeeper.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

namespace sonaplex::platform
{
namespace
{
    using Steady = std::chrono::steady_clock;
    using Lane = DiskLook::Lane;

    struct Worker
    {
        std::thread thread;
        Steady::time_point busySince = Steady::time_point::max(); // max while not inside a look
        bool isLeftBehind = false;                                // stuck, or left by the shutdown: ends after its look
        bool isAbandoned = false;                                 // left by the shutdown: answers nothing
        bool hasEnded = false;                                    // its last step under the lock
    };

    struct Queued
    {
        std::uint64_t number;
        Lane lane;
        DiskLook::Look look;
        bool isLasting = false;
    };

    // The module's looks and their threads. Never destroyed: a thread left behind with a stuck
    // look still reads it after JUCE's shutdown, or while the process's statics go; and what it
    // counts (threads inside looks, lanes taken) holds for the module's whole life.
    struct Pool
    {
        std::mutex lock;
        std::condition_variable changed; // a look came, began or ended, a thread ended, the shutdown
        std::deque<Queued> looks;
        std::vector<std::shared_ptr<Worker>> workers; // this run's, not yet joined
        std::shared_ptr<Worker> current;              // begins the queued looks
        std::shared_ptr<Worker> standby;              // waits to take over from a stuck current
        std::set<std::uint64_t> lanesTaken;           // lanes with a look in flight, left behind ones too
        // By lane: the lasting looks a shutdown left to a thread of their own, not yet begun. The
        // lane's later looks wait for them: a save queued before a shutdown never lands over one
        // asked after it.
        std::map<std::uint64_t, std::set<std::uint64_t>> lastingWaiting;
        std::map<juce::String, std::uint64_t> lanesNamed;
        std::map<std::uint64_t, Steady::time_point> laneBusySince; // when each lane's look in flight began
        bool isOpen = false;
        int numRunning = 0; // threads that have not ended, left behind ones too
        int numBusy = 0;    // threads inside a look, left behind ones too
        std::uint64_t numPosted = 0;
        std::set<std::uint64_t> unanswered;

        std::mutex gateLock;
        std::function<void (Lane)> gate;
        std::vector<std::function<void()>> shutdownSteps; // under gateLock

        void post (Lane lane, DiskLook::Look look, bool isLasting = false);
        Lane getLane (const juce::String& name);
        void shutDown();
        void waitAtTheProcessEnd();

    private:
        void waitForLooksInFlight (std::unique_lock<std::mutex>& guard, bool forIdleThreads); // with the lock held
        void run (const std::shared_ptr<Worker>& me);
        bool mayTakeOver (const std::shared_ptr<Worker>& me, std::unique_lock<std::mutex>& guard);
        std::deque<Queued>::iterator findNext();            // with the lock held
        void keepAStandby();                                // with the lock held
        void start (const std::shared_ptr<Worker>& worker); // with the lock held
        void joinEnded();                                   // with the lock held
        void answered (std::uint64_t number);
        void runLasting (std::deque<Queued> lasting);
    };

    // The pool once made: the end of a process or module that never looked makes none.
    std::atomic<Pool*> madePool{nullptr};

    Pool& getPool()
    {
        static auto* const pool = []
        {
            auto* made = new Pool();
            madePool.store (made);
            return made;
        }();
        return *pool;
    }

    void Pool::post (Lane lane, DiskLook::Look look, bool isLasting)
    {
        const std::lock_guard<std::mutex> guard (lock);
        isOpen = true;
        joinEnded();
        const auto number = numPosted++;
        unanswered.insert (number);
        looks.push_back ({number, lane, std::move (look), isLasting});

        if (current == nullptr)
        {
            current = std::make_shared<Worker>();
            start (current);
        }
        keepAStandby();
        changed.notify_all();
    }

    DiskLook::Lane Pool::getLane (const juce::String& name)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = lanesNamed.find (name);
        if (found != lanesNamed.end())
            return Lane (found->second);
        const auto number = static_cast<std::uint64_t> (lanesNamed.size()) + 1;
        lanesNamed.emplace (name, number);
        return Lane (number);
    }

    // The first look queued whose lane has no look in flight: a lane's looks keep their order,
    // as a later one is never free while an earlier one waits.
    std::deque<Queued>::iterator Pool::findNext()
    {
        for (auto it = looks.begin(); it != looks.end(); ++it)
            if (it->lane == Lane::none || (lanesTaken.count (static_cast<std::uint64_t> (it->lane)) == 0 && lastingWaiting.count (static_cast<std::uint64_t> (it->lane)) == 0))
                return it;
        return looks.end();
    }

    // While the current thread is inside a look that may turn out stuck, a thread stands by to
    // begin the looks that could go on beside it.
    void Pool::keepAStandby()
    {
        if (current != nullptr && current->busySince != Steady::time_point::max() && standby == nullptr && findNext() != looks.end())
        {
            standby = std::make_shared<Worker>();
            start (standby);
        }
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

    // The standby's wait: true once it is the current thread, false when it is not needed.
    bool Pool::mayTakeOver (const std::shared_ptr<Worker>& me, std::unique_lock<std::mutex>& guard)
    {
        for (;;)
        {
            if (!isOpen)
                return false;
            if (current == nullptr || current->hasEnded)
                break;
            if (current->busySince == Steady::time_point::max())
                return false;

            // Only a look that could run beside the current one is worth a thread: one of the
            // current look's own lane waits for it whatever happens.
            if (findNext() == looks.end())
            {
                changed.wait (guard);
                continue;
            }

            const auto stuckAt = current->busySince + std::chrono::milliseconds (DiskLook::stallMs);
            if (Steady::now() >= stuckAt && numBusy < DiskLook::maxLeftBehind)
            {
                current->isLeftBehind = true;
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

        while (isCurrent && isOpen && !me->isLeftBehind)
        {
            // Beyond the bound a look waits for a thread's look to end, here and not in post.
            const auto next = findNext();
            if (next == looks.end() || numBusy >= DiskLook::maxLeftBehind)
            {
                changed.wait (guard);
                continue;
            }

            auto queued = std::move (*next);
            looks.erase (next);
            const auto lane = static_cast<std::uint64_t> (queued.lane);
            if (queued.lane != Lane::none)
            {
                lanesTaken.insert (lane);
                laneBusySince[lane] = Steady::now();
            }
            me->busySince = Steady::now();
            ++numBusy;
            keepAStandby();
            guard.unlock();

            std::function<void (Lane)> step;
            {
                const std::lock_guard<std::mutex> locked (gateLock);
                step = gate;
            }
            if (step != nullptr)
                step (queued.lane);

            auto answer = queued.look();
            queued.look = nullptr;

            guard.lock();
            me->busySince = Steady::time_point::max();
            --numBusy;
            if (queued.lane != Lane::none)
            {
                lanesTaken.erase (lane);
                laneBusySince.erase (lane);
            }
            changed.notify_all();
            if (answer != nullptr && isOpen && !me->isAbandoned)
            {
                juce::MessageManager::callAsync ([this, number = queued.number, answer = std::move (answer)]
                                                 {
                                                     answer();
                                                     answered (number); });
            }
            else
            {
                unanswered.erase (queued.number);
                // Let go of what the answer holds outside the lock.
                guard.unlock();
                answer = nullptr;
                guard.lock();
            }

            // A lane freed by a thread left behind lets its next look go on beside the current one.
            if (me->isLeftBehind)
                keepAStandby();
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

    // After the shutdown: the lasting looks that were still queued, in their order, each once the
    // looks of its lane in flight (left behind) have ended. Answers nothing.
    void Pool::runLasting (std::deque<Queued> lasting)
    {
        ::pthread_setname_np (::pthread_self(), "disk looks");

        for (auto& queued : lasting)
        {
            const auto lane = static_cast<std::uint64_t> (queued.lane);
            {
                std::unique_lock<std::mutex> guard (lock);
                // In the lane's order: after its looks in flight and the lasting ones posted before.
                changed.wait (guard, [this, &queued, lane]
                              { return queued.lane == Lane::none || (lanesTaken.count (lane) == 0 && *lastingWaiting[lane].begin() == queued.number); });
                if (queued.lane != Lane::none)
                {
                    lanesTaken.insert (lane);
                    laneBusySince[lane] = Steady::now();
                    auto& waiting = lastingWaiting[lane];
                    waiting.erase (queued.number);
                    if (waiting.empty())
                        lastingWaiting.erase (lane);
                }
                ++numBusy;
            }

            auto answer = queued.look();
            answer = nullptr;
            queued.look = nullptr;

            const std::lock_guard<std::mutex> guard (lock);
            --numBusy;
            if (queued.lane != Lane::none)
            {
                lanesTaken.erase (lane);
                laneBusySince.erase (lane);
            }
            changed.notify_all();
        }

        const std::lock_guard<std::mutex> guard (lock);
        --numRunning;
        changed.notify_all();
    }

    // A look in flight may end soon; one on a stalled disk may never. Each is given
    // shutdownWaitMs from when it began: one that has been in flight that long already is taken
    // for stuck at once (an instance made and deleted while the disk stalls, as a host's scan
    // does, must not wait for it twice). Threads between looks are waited for too when asked
    // (they end at once once the pool is closed).
    void Pool::waitForLooksInFlight (std::unique_lock<std::mutex>& guard, bool forIdleThreads)
    {
        const auto wait = std::chrono::milliseconds (DiskLook::shutdownWaitMs);
        const auto limit = Steady::now() + wait;
        for (;;)
        {
            auto until = Steady::time_point::min();
            for (const auto& worker : workers)
            {
                if (worker->hasEnded)
                    continue;
                if (worker->busySince != Steady::time_point::max())
                    until = std::max (until, std::min (limit, worker->busySince + wait));
                else if (forIdleThreads)
                    until = std::max (until, limit);
            }
            if (until == Steady::time_point::min() || Steady::now() >= until)
                break;
            changed.wait_until (guard, until);
        }
    }

    // The process ends while the pool may be open: the looks in flight read statics that the end
    // is about to destroy. The lock also orders whatever threads that have ended did before it.
    void Pool::waitAtTheProcessEnd()
    {
        std::unique_lock<std::mutex> guard (lock);
        waitForLooksInFlight (guard, false);
    }

    void Pool::shutDown()
    {
        std::deque<Queued> dropped, lasting;
        std::vector<std::shared_ptr<Worker>> stuck;
        {
            std::unique_lock<std::mutex> guard (lock);
            isOpen = false;
            dropped.swap (looks);
            for (auto& queued : dropped)
            {
                unanswered.erase (queued.number);
                if (queued.isLasting && queued.lane != Lane::none)
                    lastingWaiting[static_cast<std::uint64_t> (queued.lane)].insert (queued.number);
                if (queued.isLasting)
                    lasting.push_back (std::move (queued));
            }
            changed.notify_all();

            waitForLooksInFlight (guard, true);
            joinEnded();
            stuck.swap (workers);
            for (auto& worker : stuck)
            {
                worker->isLeftBehind = true;
                worker->isAbandoned = true;
            }
            current = nullptr;
            standby = nullptr;
        }

        if (!stuck.empty() || !lasting.empty())
        {
            // The stuck threads run this module's code again once their disk answers, maybe after
            // the host has unloaded it, and so does the thread of the lasting looks: it stays
            // loaded for them.
            keepThisModuleLoaded();
            for (auto& worker : stuck)
                worker->thread.detach();
        }

        if (!lasting.empty())
        {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> lanesWaiting; // lane, number
            for (const auto& queued : lasting)
                lanesWaiting.emplace_back (static_cast<std::uint64_t> (queued.lane), queued.number);

            try
            {
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    ++numRunning;
                }
                std::thread ([this, lasting = std::move (lasting)]() mutable
                             { runLasting (std::move (lasting)); })
                    .detach();
            }
            catch (...)
            {
                // No thread to be had: what they would have written is lost, as at a crash, and
                // the lanes go on without them.
                const std::lock_guard<std::mutex> guard (lock);
                --numRunning;
                for (const auto& [lane, number] : lanesWaiting)
                    if (const auto waiting = lastingWaiting.find (lane); waiting != lastingWaiting.end())
                        if (waiting->second.erase (number) > 0 && waiting->second.empty())
                            lastingWaiting.erase (waiting);
                changed.notify_all();
            }
        }
    }
} // namespace

JUCE_IMPLEMENT_SINGLETON (DiskLook)

DiskLook::DiskLook() = default;

DiskLook::~DiskLook()
{
    auto& pool = getPool();
    pool.shutDown();

    std::vector<std::function<void()>> steps;
    {
        const std::lock_guard<std::mutex> guard (pool.gateLock);
        steps = pool.shutdownSteps;
    }

    for (const auto& step : steps)
        step();

    clearSingletonInstance();
}

void DiskLook::post (Look look)
{
    post (Lane::none, std::move (look));
}

void DiskLook::post (Lane lane, Look look)
{
    if (look != nullptr && getInstance() != nullptr)
        getPool().post (lane, std::move (look));
}

void DiskLook::postLasting (Lane lane, Look look)
{
    if (look != nullptr && getInstance() != nullptr)
        getPool().post (lane, std::move (look), true);
}

DiskLook::LaneState DiskLook::getLaneState (Lane lane)
{
    if (lane == Lane::none)
        return {};

    auto& pool = getPool();
    const std::lock_guard<std::mutex> guard (pool.lock);
    const auto key = static_cast<std::uint64_t> (lane);
    LaneState state;

    for (const auto& queued : pool.looks)
        state.numWaiting += queued.lane == lane ? 1 : 0;

    if (const auto waiting = pool.lastingWaiting.find (key); waiting != pool.lastingWaiting.end())
        state.numWaiting += static_cast<int> (waiting->second.size());

    if (const auto busy = pool.laneBusySince.find (key); busy != pool.laneBusySince.end())
    {
        ++state.numWaiting;
        state.busyMs = static_cast<int> (std::chrono::duration_cast<std::chrono::milliseconds> (Steady::now() - busy->second).count());
    }

    return state;
}

DiskLook::Lane DiskLook::getLane (const juce::String& name)
{
    return getPool().getLane (name);
}

void DiskLook::atEveryShutdown (std::function<void()> step)
{
    if (step == nullptr)
        return;

    auto& pool = getPool();
    const std::lock_guard<std::mutex> guard (pool.gateLock);
    pool.shutdownSteps.push_back (std::move (step));
}

void DiskLook::setGateForTests (std::function<void (Lane)> newGate)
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

void DiskLook::waitAtTheProcessEnd()
{
    if (auto* pool = madePool.load())
        pool->waitAtTheProcessEnd();
}

int DiskLook::getNumBusy()
{
    auto& pool = getPool();
    const std::lock_guard<std::mutex> guard (pool.lock);
    return pool.numBusy;
}
} // namespace sonaplex::platform
