// Job FIFO figures: the cost of one push (no allocation, no lock) and the rate at which small
// jobs cross from a producer thread to a consumer thread.
#include <benchmark/benchmark.h>
#include <vesk_core/messaging/JobFifo.h>

#include <atomic>
#include <thread>

namespace
{
constexpr int capacityBytes = 16384;

// The size of a parameter job: a value, an index and an object pointer.
struct SmallJob
{
    float value;
    int index;
    std::uint64_t* sum;

    void operator()() const { *sum += (std::uint64_t) index; }
};

void pushOneJob (benchmark::State& state)
{
    vesk::JobFifo fifo (capacityBytes);
    std::uint64_t sum = 0;
    constexpr auto batch = (capacityBytes - 1) / vesk::JobFifo::recordSizeFor<SmallJob>();
    int queued = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (fifo.push (SmallJob{0.5f, queued, &sum}));

        if (++queued == batch)
        {
            state.PauseTiming();
            fifo.runPending();
            queued = 0;
            state.ResumeTiming();
        }
    }

    fifo.runPending();
    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations());
}

void pushAndRunBatch (benchmark::State& state)
{
    vesk::JobFifo fifo (capacityBytes);
    std::uint64_t sum = 0;
    constexpr auto batch = (capacityBytes - 1) / vesk::JobFifo::recordSizeFor<SmallJob>();

    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
            fifo.push (SmallJob{0.5f, i, &sum});

        fifo.runPending();
    }

    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations() * batch);
}

// One producer thread pushes as fast as it can (retrying when full); the consumer drains.
void producerToConsumer (benchmark::State& state)
{
    constexpr int jobsPerIteration = 1 << 20;
    std::uint64_t refused = 0;

    for (auto _ : state)
    {
        vesk::JobFifo fifo (capacityBytes);
        std::uint64_t sum = 0;
        std::atomic<bool> done{false};

        std::thread consumer ([&]
                              {
            while (! done.load (std::memory_order_acquire))
                fifo.runPending();

            fifo.runPending(); });

        for (int i = 0; i < jobsPerIteration; ++i)
            while (!fifo.push (SmallJob{0.5f, i, &sum}))
                ++refused;

        done.store (true, std::memory_order_release);
        consumer.join();

        if (sum != (std::uint64_t) jobsPerIteration * (jobsPerIteration - 1) / 2)
            state.SkipWithError ("jobs were lost");
    }

    state.SetItemsProcessed (state.iterations() * jobsPerIteration);
    state.counters["refusedPushes"] = benchmark::Counter ((double) refused, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (pushOneJob);
BENCHMARK (pushAndRunBatch);
BENCHMARK (producerToConsumer)->Unit (benchmark::kMillisecond)->UseRealTime();
