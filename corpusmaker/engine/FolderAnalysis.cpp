#include "FolderAnalysis.h"

#include "HeapRetention.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <numeric>
#include <set>
#include <sys/resource.h>

namespace corpusmaker
{
namespace
{
    bool hasOutOfMemory (const FileAnalyser::Result& result)
    {
        return std::any_of (result.rates.begin(), result.rates.end(), [] (const FileAnalyser::RateResult& r)
                            { return r.kind == FileAnalyser::Kind::outOfMemory; });
    }

    int64_t bytesHeldBy (const FileAnalyser::Result& result)
    {
        int64_t bytes = 0;
        for (const auto& rate : result.rates)
            bytes += static_cast<int64_t> (rate.rows.text.capacity() + (rate.rows.textEnds.capacity() + rate.rows.blockStarts.capacity()) * 4 + rate.rows.keys.capacity() * 8);
        return bytes;
    }

    FileAnalyser::Result outOfMemoryResult (size_t rateCount)
    {
        FileAnalyser::Result result;
        result.rates.resize (rateCount);
        for (auto& rate : result.rates)
            rate.kind = FileAnalyser::Kind::outOfMemory;
        return result;
    }
} // namespace

// Everything the threads share, guarded by one lock: events are few (a handful per file), so one
// condition variable woken for all of them keeps the rules in one place.
struct FolderAnalysis::Shared
{
    std::mutex lock;
    std::condition_variable changed;

    const std::vector<MediaFolder::Entry>* entries = nullptr;
    std::vector<std::unique_ptr<FileAnalyser::Result>> results;
    std::vector<int64_t> resultBytes; // what each result waiting to be handed over holds, in the budget
    size_t nextToDispatch = 0;
    size_t nextToHandOver = 0;
    size_t window = 1;
    int inFlight = 0;
    size_t peakAhead = 0;
    bool oneAtATime = false; // after a file ran out of memory among others
    bool paused = false;     // while the consumer sets up such a file's second analysis
    bool ending = false;
    std::vector<char> memoryFailed; // per file: memory ran out even for its result

    // A file enters the memory budget when its samples fit beside those of the files in it, or when
    // nothing else is in it; one that waits for room keeps the files after it waiting too, so that
    // a large file is not passed by small ones for ever.
    int64_t budget = 0;
    int64_t reserved = 0;
    int admitted = 0;
    std::set<size_t> waitingForRoom;

    // Bumped to make every worker free what it keeps between files; each acknowledges.
    int releaseGeneration = 0;
    int releasesAcknowledged = 0;

    bool canDispatch() const
    {
        const auto ahead = oneAtATime ? size_t{1} : window;
        return !paused && nextToDispatch < results.size() && nextToDispatch < nextToHandOver + ahead;
    }
};

class FolderAnalysis::Worker final : public juce::Thread
{
public:
    Worker (FolderAnalysis& owner, Shared& state)
        : juce::Thread ("Corpus analysis", threadStackBytes)
        , analysis (owner)
        , shared (state)
        , analyser (owner.rates)
    {
    }

    ~Worker() override { stopThread (-1); }

    void run() override
    {
        int seenGeneration = 0;
        for (;;)
        {
            size_t index = 0;
            bool release = false;
            {
                std::unique_lock<std::mutex> guard (shared.lock);
                shared.changed.wait (guard, [&]
                                     { return shared.ending || seenGeneration != shared.releaseGeneration || shared.canDispatch(); });
                if (shared.ending)
                    return;
                if (seenGeneration != shared.releaseGeneration)
                {
                    seenGeneration = shared.releaseGeneration;
                    release = true;
                }
                else
                {
                    index = shared.nextToDispatch++;
                    ++shared.inFlight;
                    shared.peakAhead = std::max (shared.peakAhead, shared.nextToDispatch - shared.nextToHandOver);
                }
            }

            if (release)
            {
                analyser.releaseMemory();
                const std::lock_guard<std::mutex> guard (shared.lock);
                ++shared.releasesAcknowledged;
                shared.changed.notify_all();
                continue;
            }

            int64_t heldBytes = 0;
            auto result = analyseOne (index, heldBytes);
            if (isOneAtATime())
                analyser.releaseMemory(); // nothing of this file may be in memory when the next one loads

            const std::lock_guard<std::mutex> guard (shared.lock);
            if (result == nullptr)
                shared.memoryFailed[index] = 1;
            else
                shared.results[index] = std::move (result);
            shared.resultBytes[index] = heldBytes;
            --shared.inFlight;
            shared.changed.notify_all();
        }
    }

private:
    bool isOneAtATime()
    {
        const std::lock_guard<std::mutex> guard (shared.lock);
        return shared.oneAtATime;
    }

    std::unique_ptr<FileAnalyser::Result> analyseOne (size_t index, int64_t& heldBytes)
    {
        try
        {
            const auto& entry = (*shared.entries)[index];
            int64_t reservation = 0;
            const auto together = analysis.analysesTogether (analyser.bytesNeeded (entry), reservation);
            if (!admit (index, reservation))
            {
                auto stopped = std::make_unique<FileAnalyser::Result>();
                stopped->stopped = true;
                return stopped;
            }

            std::unique_ptr<FileAnalyser::Result> result;
            try
            {
                result = std::make_unique<FileAnalyser::Result> (analyser.analyse (entry, check, together));
            }
            catch (const std::bad_alloc&)
            {
                analyser.releaseMemory();
                result = std::make_unique<FileAnalyser::Result> (outOfMemoryResult (analysis.rates.size()));
            }
            // The samples are gone; the rows stay in the budget until they are handed over.
            heldBytes = bytesHeldBy (*result);
            leave (reservation, heldBytes);
            return result;
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }

    bool admit (size_t index, int64_t bytes)
    {
        std::unique_lock<std::mutex> guard (shared.lock);
        const auto mayEnter = [&]
        {
            const auto earlierWaits = !shared.waitingForRoom.empty() && *shared.waitingForRoom.begin() < index;
            return !earlierWaits && (shared.admitted == 0 || shared.reserved + bytes <= shared.budget);
        };
        if (!mayEnter())
        {
            shared.waitingForRoom.insert (index);
            shared.changed.wait (guard, [&]
                                 { return shared.ending || analysis.stopLatch.hasStopped() || mayEnter(); });
            shared.waitingForRoom.erase (index);
            shared.changed.notify_all();
        }
        if (shared.ending || analysis.stopLatch.hasStopped())
            return false;
        ++shared.admitted;
        shared.reserved += bytes;
        return true;
    }

    void leave (int64_t bytes, int64_t stillHeld)
    {
        const std::lock_guard<std::mutex> guard (shared.lock);
        --shared.admitted;
        shared.reserved += stillHeld - bytes;
        shared.changed.notify_all();
    }

    FolderAnalysis& analysis;
    Shared& shared;
    FileAnalyser analyser;
    const std::function<bool()> check = analysis.stopLatch.asCheck();
};

FolderAnalysis::FolderAnalysis (std::vector<int> buildRates, int threadCount, StopLatch& stop)
    : rates (std::move (buildRates))
    , threads (std::max (1, threadCount))
    , stopLatch (stop)
    , memoryBudget (juce::SystemStats::getMemorySizeInMegabytes() * (int64_t{1} << 20) / 2)
{
}

FolderAnalysis::~FolderAnalysis() = default;

int FolderAnalysis::resolveThreadCount (int requested)
{
    for (const auto resource : {RLIMIT_AS, RLIMIT_DATA})
    {
        struct rlimit limit
        {
        };
        if (::getrlimit (resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return 1;
    }
    return std::clamp (requested > 0 ? requested : juce::SystemStats::getNumCpus(), 1, 256);
}

bool FolderAnalysis::analysesTogether (const std::vector<int64_t>& bytesPerRate, int64_t& reservation) const
{
    // A long file is read once per rate, holding one rate's samples at a time: reading it again
    // costs little beside its analysis, holding every rate at once costs their sum. So does a file
    // whose rates together exceed the budget.
    const auto together = std::accumulate (bytesPerRate.begin(), bytesPerRate.end(), int64_t{0});
    const auto fitsTogether = together <= std::min (memoryBudget, decodeOnceLimitBytes);
    reservation = fitsTogether || bytesPerRate.empty() ? together : *std::max_element (bytesPerRate.begin(), bytesPerRate.end());
    return fitsTogether;
}

FolderAnalysis::Outcome FolderAnalysis::runOnCallingThread (const std::vector<MediaFolder::Entry>& entries, const Consumer& consume)
{
    FileAnalyser analyser (rates);
    const auto check = stopLatch.asCheck();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (stopLatch.shouldStop())
            return Outcome::stopped;

        FileAnalyser::Result result;
        try
        {
            int64_t reservation = 0;
            const auto together = analysesTogether (analyser.bytesNeeded (entries[i]), reservation);
            result = analyser.analyse (entries[i], check, together);
        }
        catch (const std::bad_alloc&)
        {
            // As on the analysis threads: the file is skipped, the next one may fit.
            analyser.releaseMemory();
            result = outOfMemoryResult (rates.size());
        }
        if (result.stopped)
            return Outcome::stopped;
        if (!consume (i, result))
            return Outcome::ended;
    }
    return Outcome::completed;
}

FolderAnalysis::Outcome FolderAnalysis::run (const std::vector<MediaFolder::Entry>& entries, const Consumer& consume)
{
    peakFilesAhead = entries.empty() ? 0 : 1;
    filesAnalysedAgain = 0;
    const auto workerCount = static_cast<int> (std::min<size_t> (static_cast<size_t> (threads), entries.size()));
    if (workerCount <= 1)
        return runOnCallingThread (entries, consume);

    Shared shared;
    shared.entries = &entries;
    shared.results.resize (entries.size());
    shared.memoryFailed.assign (entries.size(), 0);
    shared.resultBytes.assign (entries.size(), 0);
    shared.window = windowFor (workerCount);
    shared.budget = memoryBudget;

    std::vector<std::unique_ptr<Worker>> workers;
    const auto endWorkers = [&]
    {
        {
            const std::lock_guard<std::mutex> guard (shared.lock);
            shared.ending = true;
            shared.changed.notify_all();
        }
        workers.clear(); // each waits for its thread: a stop is seen within the file being analysed
    };
    // Whatever leaves this function, an exception included, ends the workers before their state goes.
    const struct EndOnExit
    {
        const std::function<void()> end;
        ~EndOnExit() { end(); }
    } endOnExit{endWorkers};

    const auto finish = [&] (Outcome outcome)
    {
        endWorkers();
        peakFilesAhead = shared.peakAhead;
        return outcome;
    };

    for (int i = 0; i < workerCount; ++i)
    {
        auto worker = std::make_unique<Worker> (*this, shared);
        if (!worker->startThread())
            break;
        workers.push_back (std::move (worker));
    }
    if (workers.size() <= 1)
    {
        // A system that gives no second thread still gets its library, on this one.
        finish (Outcome::completed);
        return runOnCallingThread (entries, consume);
    }

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (stopLatch.shouldStop())
            return finish (Outcome::stopped);

        std::unique_ptr<FileAnalyser::Result> result;
        {
            std::unique_lock<std::mutex> guard (shared.lock);
            shared.changed.wait (guard, [&]
                                 { return shared.results[i] != nullptr || shared.memoryFailed[i] != 0 || stopLatch.hasStopped(); });
            if (shared.results[i] == nullptr && shared.memoryFailed[i] == 0)
            {
                guard.unlock();
                return finish (Outcome::stopped);
            }
            result = std::move (shared.results[i]);
            shared.reserved -= shared.resultBytes[i];
            shared.resultBytes[i] = 0;
            const auto ranOutOfMemory = result == nullptr || (!result->stopped && hasOutOfMemory (*result));

            if (ranOutOfMemory && !shared.oneAtATime)
            {
                // Analysed again with nothing else in memory: what fits alone must not be skipped
                // because other files were in flight. Memory is short, so the rest goes one by one.
                ++filesAnalysedAgain;
                shared.oneAtATime = true;
                shared.paused = true;
                shared.changed.wait (guard, [&]
                                     { return shared.inFlight == 0; });
                for (auto j = i; j < shared.results.size(); ++j)
                {
                    shared.results[j].reset();
                    shared.memoryFailed[j] = 0;
                    shared.reserved -= shared.resultBytes[j];
                    shared.resultBytes[j] = 0;
                }
                result.reset();
                shared.nextToDispatch = i;
                shared.releasesAcknowledged = 0;
                ++shared.releaseGeneration;
                shared.changed.notify_all();
                shared.changed.wait (guard, [&]
                                     { return shared.releasesAcknowledged == static_cast<int> (workers.size()); });
                HeapRetention::releaseFreeMemory(); // what the threads' heaps kept, too
                shared.paused = false;
                shared.changed.notify_all();
                --i; // the same file again (wraps for the first, as the loop's ++ undoes)
                continue;
            }

            // One at a time, the next file waits until this one's rows are written and gone.
            if (!shared.oneAtATime)
            {
                shared.nextToHandOver = i + 1;
                shared.changed.notify_all();
            }
        }
        const auto handOver = [&]
        {
            const std::lock_guard<std::mutex> guard (shared.lock);
            shared.nextToHandOver = i + 1;
            shared.changed.notify_all();
        };

        // Alone, not even the result of the file could be held: the build cannot go on.
        if (result == nullptr)
        {
            finish (Outcome::ended);
            throw std::bad_alloc();
        }
        if (result->stopped)
            return finish (Outcome::stopped);
        if (!consume (i, *result))
            return finish (Outcome::ended);
        result.reset();
        handOver();
    }
    return finish (Outcome::completed);
}
} // namespace corpusmaker
