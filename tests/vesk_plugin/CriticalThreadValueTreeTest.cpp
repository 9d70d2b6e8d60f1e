/*
 * Runs a second thread beside the message thread to check how edits to the store reach that
 * thread's own copy of the tree. The tests edit the store and pump messages; the other thread
 * drains the job queue, reads its copy through a path watcher and publishes what it saw in
 * atomics, which the tests wait on with pumpUntil. The sent counters tell single property updates
 * from whole-tree copies. The last two tests check when the garbage collector frees copies that
 * were swapped out or released.
 */
#include "StoreTestSupport.h"

#include <vesk_core/serialisation/GarbageCollector.h>

#include <MessagePump.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
using sonaplex::test::pumpMessages;
using sonaplex::test::pumpUntil;

// Stands in for the host's audio thread: drains the audio-thread FIFO every millisecond and
// watches /params/0/value[value] in its own copy of the store.
class SimulatedAudioThread
{
public:
    SimulatedAudioThread (vesk::JobFifo& fifoToRun, const vesk::ValueTreePath& watchedPath)
        : fifo (fifoToRun)
        , path (watchedPath)
        , thread ([this]
                  { run(); })
    {
    }

    ~SimulatedAudioThread()
    {
        // Has to come before the join: the loop tests this flag once per pass, so the thread ends
        // after its current pass and sleep.
        running = false;
        thread.join();
    }

    std::atomic<bool> paused{false};
    // Holds -1.0 until a pass has read a value, and again whenever the watched property is void.
    std::atomic<double> lastValue{-1.0};
    std::atomic<int> propertyCalls{0};
    std::atomic<int> parentCalls{0};
    std::atomic<int> callsOffThisThread{0};
    // Holds -1 until the first pass; after that a missing "other" node reads as 0, since an
    // invalid ValueTree has no children.
    std::atomic<int> childrenOfOther{-1};

private:
    void run()
    {
        const auto self = std::this_thread::get_id();
        // Built as a local here so that the watcher is created, used and destroyed on this thread.
        vesk::ValueTreeFixation watcher (path);
        const auto onThisThread = [this, self]
        {
            if (std::this_thread::get_id() != self)
                ++callsOffThisThread;
        };

        watcher.getCallbacks().onPropertyChanged.add ([this, onThisThread] (juce::ValueTree, juce::Identifier)
                                                      {
            onThisThread();
            ++propertyCalls; });
        watcher.getCallbacks().onParentChanged.add ([this, onThisThread]
                                                    {
            onThisThread();
            ++parentCalls; });

        while (running)
        {
            if (!paused)
            {
                fifo.runPending();
                const auto& v = watcher.getProperty ("value");
                lastValue = v.isVoid() ? -1.0 : (double) v;

                // From the node "value" the three parents are "0", "params" and the root, so this
                // line depends on the depth of the watched path.
                const auto other = watcher.getNode().getParent().getParent().getParent().getChildWithName ("other");
                childrenOfOther = other.getNumChildren();
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    vesk::JobFifo& fifo;
    vesk::ValueTreePath path;
    std::atomic<bool> running{true};
    // Declared last because members are initialised in order: run() starts inside the constructor
    // and already reads the queue, the path, the flag and the atomics.
    std::thread thread;
};

struct AudioCopyFixture : public testing::Test
{
    AudioCopyFixture()
        : audio (f.fifo, f.store.getCriticalThreadRootPath().getChildPath ("/params/0/value[value]"))
    {
        // The first copy reaches the audio thread.
        EXPECT_TRUE (pumpUntil ([this]
                                { return audio.lastValue == 0.5; },
                                sonaplex::test::waitLimitMs));
    }

    ~AudioCopyFixture() override
    {
        EXPECT_EQ (audio.callsOffThisThread.load(), 0);
    }

    vesk::CriticalThreadValueTree& copy() { return f.store.getCriticalThreadValueTree(); }

    vesk::test::StoreFixture f;
    // Declared after the store fixture, so it is destroyed first and its thread has joined before
    // the queue it drains goes away.
    SimulatedAudioThread audio;
};

TEST_F (AudioCopyFixture, PropertyChangeArrivesAsOneJobWithoutACopy)
{
    // The copy sent during the fixture's construction is already counted, so the checks below
    // compare against these starting values.
    const auto copiesBefore = copy().getNumFullCopiesSent();
    const auto updatesBefore = copy().getNumPropertyUpdatesSent();
    const auto callsBefore = audio.propertyCalls.load();

    f.store.getParameterValue (0).setValue (0.75);

    ASSERT_TRUE (pumpUntil ([this]
                            { return audio.lastValue == 0.75; },
                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (copy().getNumPropertyUpdatesSent(), updatesBefore + 1);
    EXPECT_EQ (copy().getNumFullCopiesSent(), copiesBefore);
    // Jobs run before lastValue is stored in the same pass, so the callback has been counted by
    // the time the wait above sees 0.75.
    EXPECT_EQ (audio.propertyCalls.load(), callsBefore + 1);
}

TEST_F (AudioCopyFixture, StructuralChangesMakeOneFreshCopyAtTheNextTick)
{
    const auto copiesBefore = copy().getNumFullCopiesSent();
    const auto parentCallsBefore = audio.parentCalls.load();
    auto other = f.store.getCurrent().getChildWithName ("other");
    const auto childrenBefore = other.getNumChildren();

    // No messages are pumped between these edits, so no tick falls between them and all three
    // share one copy.
    for (int i = 0; i < 3; ++i)
        other.appendChild (juce::ValueTree ("added" + juce::String (i)), nullptr);

    // A property change while a copy is due sends nothing: the copy carries it.
    const auto updatesBefore = copy().getNumPropertyUpdatesSent();
    f.store.getParameterValue (0).setValue (0.3);
    EXPECT_TRUE (copy().needsFullCopy());
    EXPECT_EQ (copy().getNumPropertyUpdatesSent(), updatesBefore);

    ASSERT_TRUE (pumpUntil ([&]
                            { return audio.childrenOfOther == childrenBefore + 3 && audio.lastValue == 0.3; },
                            sonaplex::test::waitLimitMs));
    // Gives a second, unwanted copy time to be sent before the exact count is checked.
    pumpMessages (100);

    EXPECT_EQ (copy().getNumFullCopiesSent(), copiesBefore + 1);
    EXPECT_FALSE (copy().needsFullCopy());
    // The audio-side watcher followed its path into the new copy.
    EXPECT_GT (audio.parentCalls.load(), parentCallsBefore);
}

TEST_F (AudioCopyFixture, ChangeThatDoesNotFitTheQueueStillArrives)
{
    // The thread keeps looping but stops draining. The short pump lets a pass that had already got
    // past the check finish, so it can't empty the queue while it is being filled.
    audio.paused = true;
    pumpMessages (20);

    struct Filler
    {
        char padding[120]{};
        void operator()() noexcept {}
    };

    // Large records first, then the smallest possible ones, until not even those fit.
    while (f.fifo.push (Filler{}))
    {
    }

    // The gap left after the last Filler could still take a small job. Closing it as well makes
    // sure the property update below is refused.
    while (f.fifo.push ([] {}))
    {
    }

    // With no room for the single update, the change is remembered as a full copy that is due, so
    // the value isn't lost.
    f.store.getParameterValue (0).setValue (0.9);
    EXPECT_TRUE (copy().needsFullCopy());

    // Ticks while the queue is still full keep the copy due.
    pumpMessages (80);
    EXPECT_TRUE (copy().needsFullCopy());

    // Draining makes room again, so a later tick can queue the copy, which carries 0.9.
    audio.paused = false;
    EXPECT_TRUE (pumpUntil ([this]
                            { return audio.lastValue == 0.9; },
                            sonaplex::test::waitLimitMs));
}

TEST_F (AudioCopyFixture, ReleasedCopiesAreFreedOnTheMessageThread)
{
    auto other = f.store.getCurrent().getChildWithName ("other");

    // Waiting for each child to arrive before adding the next forces a separate copy per round;
    // without the wait the edits could merge into one copy and leave little to free.
    for (int i = 0; i < 5; ++i)
    {
        other.appendChild (juce::ValueTree ("n" + juce::String (i)), nullptr);
        const auto target = other.getNumChildren();
        ASSERT_TRUE (pumpUntil ([&]
                                { return audio.childrenOfOther == target; },
                                sonaplex::test::waitLimitMs));
    }

    // The collector's sweeps (every 150 ms) free the swapped-out copies; only the copy in use
    // (and at most one in flight) stays.
    EXPECT_TRUE (pumpUntil ([]
                            { return vesk::ValueTreeCopy::getNumLiveCopies() <= 2; },
                            sonaplex::test::waitLimitMs));
    // The count is static, so it also covers copies deleted by earlier tests in the same process.
    EXPECT_EQ (vesk::ValueTreeCopy::getNumDeletedOffMessageThread(), 0);
}

TEST (GarbageCollector, ObjectStillReferencedSurvivesSweeps)
{
    auto& collector = vesk::GarbageCollector::getInstance();
    collector.sweep(); // copies released by earlier tests go first
    vesk::ValueTreeCopy::Ptr held (new vesk::ValueTreeCopy (juce::ValueTree ("t")));
    // Taken after the new copy exists and compared only relatively, because other copies may still
    // be alive.
    const auto live = vesk::ValueTreeCopy::getNumLiveCopies();

    collector.sweep();
    collector.sweep();
    EXPECT_EQ (vesk::ValueTreeCopy::getNumLiveCopies(), live);

    held = nullptr;
    EXPECT_EQ (vesk::ValueTreeCopy::getNumLiveCopies(), live); // the collector still holds it
    collector.sweep();
    // With the outside reference gone, one sweep is enough to drop the collector's own reference
    // and delete the object.
    EXPECT_EQ (vesk::ValueTreeCopy::getNumLiveCopies(), live - 1);
}
} // namespace
