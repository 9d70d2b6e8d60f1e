#include "StoreTestSupport.h"

#include <AllocationCounter.h>

#include <vesk_core/serialisation/GarbageCollector.h>
#include <vesk_plugin/store/TreeWatcherList.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

namespace
{
struct Counts
{
    int allocations = 0;
    int frees = 0;
};

// The host's audio thread as the test sees it: one thread that runs one task at a time while
// the message thread waits for it.
class AudioThread
{
public:
    AudioThread()
        : thread ([this]
                  { loop(); })
    {
    }

    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }

        wake.notify_all();
        thread.join();
    }

    void run (std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pending = std::move (task);
        wake.notify_all();
        wake.wait (lock, [this]
                   { return !pending; });
    }

    std::thread::id getId() const noexcept { return id; }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            wake.wait (lock, [this]
                       { return stopping || pending; });

            if (pending)
            {
                pending();
                pending = nullptr;
                wake.notify_all();
            }
            else
            {
                return;
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> pending;
    bool stopping = false;
    std::thread thread;
    const std::thread::id id = thread.get_id();
};

// Remembers the thread that released it.
struct TrackedObject : public juce::ReferenceCountedObject
{
    ~TrackedObject() override
    {
        ++destroyed;

        if (!juce::MessageManager::existsAndIsCurrentThread())
            ++destroyedOffMessageThread;
    }

    static inline std::atomic<int> destroyed{0};
    static inline std::atomic<int> destroyedOffMessageThread{0};
};

struct CriticalThreadAllocation : public testing::Test
{
    CriticalThreadAllocation()
    {
        auto current = f.store.getCurrent();
        other = current.getOrCreateChildWithName ("other", nullptr);
        label = other.getOrCreateChildWithName ("label", nullptr);
        label.setProperty ("text", "alpha", nullptr);
        other.setProperty ("sample", new TrackedObject(), nullptr);

        auto voices = current.getOrCreateChildWithName ("voices", nullptr);

        for (int i = 1; i <= 3; ++i)
        {
            juce::ValueTree voice ("voice");
            voice.setProperty ("index", i, nullptr);
            voice.setProperty ("gain", 0.1 * i, nullptr);
            voices.appendChild (voice, nullptr);
        }

        voice2 = voices.getChild (1);
        copy().refreshNow();

        const auto root = f.store.getCriticalThreadRootPath();
        const auto onAudioThread = [this]
        {
            if (std::this_thread::get_id() != audio.getId())
                ++callsOffAudioThread;
        };

        // One watcher per node: JUCE copies a node's list of listening trees when it holds more.
        audio.run ([&, onAudioThread]
                   {
            f.fifo.runPending();
            ASSERT_TRUE (watchers.add (root.getChildPath ("params/0/value[value]"), [this, onAudioThread] (const juce::var& v)
                                       {
                onAudioThread();
                number = (double) v; }));
            ASSERT_TRUE (watchers.add (root.getChildPath ("other/label[text]"), [this, onAudioThread] (const juce::var& v)
                                       {
                onAudioThread();
                textIsBeta = v.toString() == beta; }));
            ASSERT_TRUE (watchers.add (root.getChildPath ("other[sample]"), [this, onAudioThread] (const juce::var& v)
                                       {
                onAudioThread();
                sample = v.getObject(); }));
            // The index is a number in the tree and text in the path.
            ASSERT_TRUE (watchers.add (root.getChildPath ("voices/voice[index='2'][gain]"), [this, onAudioThread] (const juce::var& v)
                                       {
                onAudioThread();
                gain = (double) v; }));
            ASSERT_TRUE (watchers.addTreeWatcher (root.getChildPath ("params"), [this, onAudioThread]
                                                  {
                onAudioThread();
                ++paramsTreeCalls; })); });
    }

    ~CriticalThreadAllocation() override
    {
        EXPECT_EQ (callsOffAudioThread.load(), 0);
        EXPECT_EQ (TrackedObject::destroyedOffMessageThread.load(), 0);
    }

    vesk::CriticalThreadValueTree& copy() { return f.store.getCriticalThreadValueTree(); }

    // Runs the audio-thread jobs (and the watcher calls they cause) while counting there.
    Counts drainCounting()
    {
        Counts counts;
        audio.run ([&]
                   {
            sonaplex::test::resetAllocationCounts();
            {
                const sonaplex::test::AllocationCountingScope scope;
                f.fifo.runPending();
            }
            const auto counted = sonaplex::test::getAllocationCounts();
            counts = {(int) counted.allocations, (int) counted.frees}; });
        return counts;
    }

    vesk::test::StoreFixture f;
    AudioThread audio;
    juce::ValueTree other, label, voice2;
    const juce::String beta{"beta"};

    // Written only by the audio thread while the message thread waits for it.
    vesk::TreeWatcherList watchers;
    double number = -1.0;
    double gain = -1.0;
    bool textIsBeta = false;
    juce::ReferenceCountedObject* sample = nullptr;
    int paramsTreeCalls = 0;
    std::atomic<int> callsOffAudioThread{0};
};

TEST_F (CriticalThreadAllocation, NumberAndTextUpdatesNeitherAllocateNorFreeOnTheAudioThread)
{
    const auto copiesBefore = copy().getNumFullCopiesSent();
    const auto treeCallsBefore = paramsTreeCalls;

    f.store.getParameterValue (0).setValue (0.75);
    label.setProperty ("text", beta, nullptr); // the copy now holds the last reference to "alpha"
    voice2.setProperty ("gain", 0.9, nullptr);

    const auto counts = drainCounting();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (copy().getNumFullCopiesSent(), copiesBefore);
    EXPECT_EQ (number, 0.75);
    EXPECT_TRUE (textIsBeta);
    EXPECT_EQ (gain, 0.9);
    EXPECT_EQ (paramsTreeCalls, treeCallsBefore + 1);

    // The replaced values wait for the message thread, which releases them at its next tick.
    EXPECT_EQ (copy().getNumReturnedUpdatesPending(), 3);
    copy().refreshNow();
    EXPECT_EQ (copy().getNumReturnedUpdatesPending(), 0);
}

TEST_F (CriticalThreadAllocation, ReplacedObjectIsReleasedOnTheMessageThread)
{
    const auto destroyedBefore = TrackedObject::destroyed.load();
    auto* const replacement = new TrackedObject();
    other.setProperty ("sample", replacement, nullptr);

    const auto counts = drainCounting();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (sample, replacement);

    // Only the returned update still holds the first object, so it goes at the tick, here.
    EXPECT_EQ (TrackedObject::destroyed.load(), destroyedBefore);
    copy().refreshNow();
    EXPECT_EQ (TrackedObject::destroyed.load(), destroyedBefore + 1);
}

TEST_F (CriticalThreadAllocation, SeveralWatchersOnOneNodeNeitherAllocateNorFree)
{
    label.setProperty ("size", 1.0, nullptr);
    label.setProperty ("hue", 10.0, nullptr);
    copy().refreshNow();
    drainCounting();

    // Built on the message thread while the audio thread waits, as engine code builds them.
    const auto root = f.store.getCriticalThreadRootPath();
    vesk::TreeWatcherList shared;
    juce::var text, size, hue;
    int labelTreeCalls = 0;
    const auto onAudioThread = [this]
    {
        if (std::this_thread::get_id() != audio.getId())
            ++callsOffAudioThread;
    };

    ASSERT_TRUE (shared.add (root.getChildPath ("other/label[text]"), [&] (const juce::var& v)
                             {
        onAudioThread();
        text = v; }));
    ASSERT_TRUE (shared.add (root.getChildPath ("other/label[size]"), [&] (const juce::var& v)
                             {
        onAudioThread();
        size = v; }));
    ASSERT_TRUE (shared.add (root.getChildPath ("other/label[hue]"), [&] (const juce::var& v)
                             {
        onAudioThread();
        hue = v; }));
    ASSERT_TRUE (shared.addTreeWatcher (root.getChildPath ("other/label"), [&]
                                        {
        onAudioThread();
        ++labelTreeCalls; }));

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        const auto base = 10.0 * (round + 1);

        label.setProperty ("text", beta, nullptr);
        label.setProperty ("size", base + 1.0, nullptr);
        label.setProperty ("hue", base + 2.0, nullptr);
        text = size = hue = juce::var();
        labelTreeCalls = 0;
        const auto updateCounts = drainCounting();

        EXPECT_EQ (updateCounts.allocations, 0);
        EXPECT_EQ (updateCounts.frees, 0);
        EXPECT_TRUE (textIsBeta);
        EXPECT_EQ (text.toString(), beta);
        EXPECT_EQ ((double) size, base + 1.0);
        EXPECT_EQ ((double) hue, base + 2.0);
        EXPECT_EQ (labelTreeCalls, 3);

        // A swap moves all four onto the new copy's node, and each reads its value there.
        other.appendChild (juce::ValueTree ("added"), nullptr);
        label.setProperty ("text", "gamma", nullptr);
        label.setProperty ("size", base + 3.0, nullptr);
        ASSERT_TRUE (copy().needsFullCopy());
        copy().refreshNow();
        text = size = hue = juce::var();
        labelTreeCalls = 0;
        const auto swapCounts = drainCounting();

        EXPECT_EQ (swapCounts.allocations, 0);
        EXPECT_EQ (swapCounts.frees, 0);
        EXPECT_EQ (text.toString(), "gamma");
        EXPECT_EQ ((double) size, base + 3.0);
        EXPECT_EQ ((double) hue, base + 2.0);
        EXPECT_EQ (labelTreeCalls, 1);

        copy().refreshNow();
    }
}

TEST_F (CriticalThreadAllocation, WatchingAMissingPathCreatesItInTheLiveTree)
{
    auto current = f.store.getCurrent();
    ASSERT_FALSE (current.getChildWithName ("fresh").isValid());

    const auto root = f.store.getCriticalThreadRootPath();
    vesk::TreeWatcherList fresh;
    juce::var level (-1.0); // never a text: replacing the last reference to one would free it
    int levelCalls = 0;

    ASSERT_TRUE (fresh.add (root.getChildPath ("fresh/knob[level]"), [&] (const juce::var& v)
                            {
        if (std::this_thread::get_id() != audio.getId())
            ++callsOffAudioThread;

        ++levelCalls;
        level = v; }));

    const auto liveKnob = current.getChildWithName ("fresh").getChildWithName ("knob");
    EXPECT_TRUE (liveKnob.isValid());
    EXPECT_FALSE (liveKnob.hasProperty ("level")); // a void property would save as ""

    // The live tree grew, so the next copy carries the node and the watcher finds it there.
    EXPECT_TRUE (copy().needsFullCopy());
    other.appendChild (juce::ValueTree ("added"), nullptr); // a copy in any case
    copy().refreshNow();
    const auto swapCounts = drainCounting();

    EXPECT_EQ (swapCounts.allocations, 0);
    EXPECT_EQ (swapCounts.frees, 0);
    EXPECT_EQ (levelCalls, 1);
    EXPECT_TRUE (level.isVoid());
    ASSERT_TRUE (liveKnob.isValid());

    // A new property travels in a fresh copy, a changed one as an update; neither allocates.
    juce::ValueTree (liveKnob).setProperty ("level", 0.3, nullptr);
    copy().refreshNow();
    const auto copyCounts = drainCounting();

    EXPECT_EQ (copyCounts.allocations, 0);
    EXPECT_EQ (copyCounts.frees, 0);
    EXPECT_EQ ((double) level, 0.3);

    juce::ValueTree (liveKnob).setProperty ("level", 0.6, nullptr);
    const auto updateCounts = drainCounting();

    EXPECT_EQ (updateCounts.allocations, 0);
    EXPECT_EQ (updateCounts.frees, 0);
    EXPECT_EQ ((double) level, 0.6);
    EXPECT_EQ (levelCalls, 3);

    // A live swap that drops the node: the next copy has it again, so the watcher still finds it.
    juce::ValueTree replacement ("current");
    replacement.appendChild (current.getChildWithName ("params").createCopy(), nullptr);
    f.store.replaceCurrent (replacement);
    copy().refreshNow();
    level = -1.0;
    const auto dropCounts = drainCounting();

    EXPECT_EQ (dropCounts.allocations, 0);
    EXPECT_EQ (dropCounts.frees, 0);
    EXPECT_TRUE (level.isVoid());
    EXPECT_TRUE (f.store.getCurrent().getChildWithName ("fresh").getChildWithName ("knob").isValid());
}

TEST_F (CriticalThreadAllocation, CopySwapsNeitherAllocateNorFreeAndWatchersFollow)
{
    auto& collector = vesk::GarbageCollector::getInstance();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        other.appendChild (juce::ValueTree ("added"), nullptr);
        voice2.setProperty ("gain", 0.2 + round, nullptr); // carried by the copy
        ASSERT_TRUE (copy().needsFullCopy());

        const auto copiesBefore = copy().getNumFullCopiesSent();
        copy().refreshNow();
        ASSERT_EQ (copy().getNumFullCopiesSent(), copiesBefore + 1);

        number = gain = -1.0;
        sample = nullptr;
        const auto swapCounts = drainCounting();

        EXPECT_EQ (swapCounts.allocations, 0);
        EXPECT_EQ (swapCounts.frees, 0);

        // Every watcher was told its parent changed and read its value from the new copy.
        EXPECT_EQ (number, 0.5);
        EXPECT_EQ (gain, 0.2 + round);
        EXPECT_NE (sample, nullptr);

        // Updates reach the watchers in the new copy, still without allocating.
        f.store.getParameterValue (0).setValue (0.1 * round);
        const auto updateCounts = drainCounting();

        EXPECT_EQ (updateCounts.allocations, 0);
        EXPECT_EQ (updateCounts.frees, 0);
        EXPECT_EQ (number, 0.1 * round);

        f.store.getParameterValue (0).setValue (0.5);
        drainCounting();
        copy().refreshNow();
    }

    // The audio thread let the old copies go; the collector frees them here.
    const auto liveCopies = vesk::ValueTreeCopy::getNumLiveCopies();
    EXPECT_GE (collector.sweep(), 3);
    EXPECT_LT (vesk::ValueTreeCopy::getNumLiveCopies(), liveCopies);
    EXPECT_EQ (vesk::ValueTreeCopy::getNumDeletedOffMessageThread(), 0);
}
} // namespace

TEST (AllocationCounter, CountsOnlyTheCountingThreadsAllocationsAndFrees)
{
    // Without this the tests above would pass on a program whose replaced operators never linked.
    static void* volatile kept = nullptr;
    sonaplex::test::resetAllocationCounts();
    {
        const sonaplex::test::AllocationCountingScope scope;
        kept = new int (3);
        delete static_cast<int*> (kept);
        std::thread other ([]
                           { kept = new int (4); delete static_cast<int*> (kept); });
        other.join();
    }
    const auto counted = sonaplex::test::getAllocationCounts();
    EXPECT_GE (counted.allocations, 1);
    EXPECT_GE (counted.frees, 1);
    // Starting the other thread allocates on this one too, so only the lower bound is exact.
    kept = new int (5);
    delete static_cast<int*> (kept);
    EXPECT_EQ (sonaplex::test::getAllocationCounts().allocations, counted.allocations);
}
