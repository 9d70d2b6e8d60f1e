// The disk looks against a real stalled disk: a FIFO, whose open for reading blocks in the kernel
// until a writer comes, as a look at a mount that stopped answering does.
#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <RecordingOpener.h>
#include <SpawnedProcess.h>
#include <TestEnvironment.h>

#include <platform/DiskLook.h>
#include <platform/Opener.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    juce::File makeFifo (const juce::File& folder)
    {
        const auto fifo = folder.getChildFile ("stalled");
        return ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0 ? fifo : juce::File();
    }

    // A writer lets a reader blocked in open() go on; false when none was waiting.
    bool letTheDiskAnswer (const juce::File& fifo)
    {
        const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close (fd);
        return true;
    }
} // namespace

TEST (DiskLookTest, LaunchesAndLaterLooksGoOnWhileALookIsStuckOnAStalledDisk)
{
    const test::ScopedTempFolder temp;
    const auto fifo = makeFifo (temp.get());
    ASSERT_NE (fifo, juce::File());
    const test::RecordingOpener opener;

    auto isStuckStarted = std::make_shared<std::atomic<bool>> (false);
    DiskLook::post ([fifo, isStuckStarted]() -> DiskLook::Answer
                    {
                        *isStuckStarted = true;
                        const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
                        if (fd >= 0)
                            ::close (fd);
                        return {}; });
    ASSERT_TRUE (test::pumpUntil ([isStuckStarted]
                                  { return isStuckStarted->load(); },
                                  test::waitLimitMs));

    // A web page asked for after the stuck look, and a look after that, both answer.
    auto outcome = std::make_shared<std::optional<juce::Result>>();
    openWebPageOffThread ("https://example.org/manual", [outcome] (const juce::Result& r)
                          { *outcome = r; });
    auto laterAnswered = std::make_shared<bool> (false);
    DiskLook::post ([laterAnswered]() -> DiskLook::Answer
                    { return [laterAnswered]
                      { *laterAnswered = true; }; });

    EXPECT_TRUE (test::pumpUntil ([outcome, laterAnswered]
                                  { return outcome->has_value() && *laterAnswered; },
                                  test::waitLimitMs));
    ASSERT_TRUE (outcome->has_value());
    EXPECT_TRUE ((*outcome)->wasOk()) << (*outcome)->getErrorMessage();
    const auto calls = opener.waitForCalls (1);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls.front(), juce::StringArray ("https://example.org/manual"));

    // The stuck look still counts as unanswered until its disk answers; then its thread ends.
    EXPECT_GE (DiskLook::getNumThreads(), 2);
    ASSERT_TRUE (letTheDiskAnswer (fifo));
    EXPECT_TRUE (test::HeldDiskLooks::waitForEarlierAnswers (test::waitLimitMs));
    EXPECT_TRUE (test::pumpUntil ([]
                                  { return DiskLook::getNumThreads() <= 1; },
                                  test::waitLimitMs));
}

// A lane's look stuck on a stalled disk holds the lane's next look back for as long as it is
// stuck, while looks of another lane and of none go on beside it; the next look begins once the
// stuck one has ended, and its answer comes after the stuck one's.
TEST (DiskLookTest, ALanesLookBeginsOnlyOnceTheOneBeforeItHasEndedHoweverLongItIsStuck)
{
    const test::ScopedTempFolder temp;
    const auto fifo = makeFifo (temp.get());
    ASSERT_NE (fifo, juce::File());
    const auto lane = DiskLook::getLane ("test lane " + temp.get().getFullPathName());
    const auto otherLane = DiskLook::getLane ("other test lane " + temp.get().getFullPathName());
    ASSERT_NE (lane, otherLane);
    EXPECT_EQ (DiskLook::getLane ("test lane " + temp.get().getFullPathName()), lane);

    // Each step takes the next number: the order the looks and answers went in.
    struct Steps
    {
        std::atomic<int> next{0}, stuckBegan{-1}, stuckEnded{-1}, dependentBegan{-1}, otherMade{-1}, freeMade{-1};
        int stuckAnswered = -1, dependentAnswered = -1;
    };
    auto steps = std::make_shared<Steps>();

    DiskLook::post (lane, [fifo, steps]() -> DiskLook::Answer
                    {
                        steps->stuckBegan = steps->next++;
                        const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
                        if (fd >= 0)
                            ::close (fd);
                        steps->stuckEnded = steps->next++;
                        return [steps]
                        { steps->stuckAnswered = steps->next++; }; });
    ASSERT_TRUE (test::pumpUntil ([steps]
                                  { return steps->stuckBegan >= 0; },
                                  test::waitLimitMs));

    DiskLook::post (lane, [steps]() -> DiskLook::Answer
                    {
                        steps->dependentBegan = steps->next++;
                        return [steps]
                        { steps->dependentAnswered = steps->next++; }; });
    DiskLook::post (otherLane, [steps]() -> DiskLook::Answer
                    {
                        steps->otherMade = steps->next++;
                        return {}; });
    DiskLook::post ([steps]() -> DiskLook::Answer
                    {
                        steps->freeMade = steps->next++;
                        return {}; });

    // Both made once the stuck look has been stuck for stallMs; the lane's next one, posted
    // before them, would have been begun first had it been free.
    ASSERT_TRUE (test::pumpUntil ([steps]
                                  { return steps->otherMade >= 0 && steps->freeMade >= 0; },
                                  test::waitLimitMs));
    EXPECT_EQ (steps->dependentBegan, -1);
    EXPECT_EQ (steps->stuckEnded, -1);

    ASSERT_TRUE (letTheDiskAnswer (fifo));
    ASSERT_TRUE (test::HeldDiskLooks::waitForEarlierAnswers (test::waitLimitMs));
    EXPECT_GT (steps->dependentBegan.load(), steps->stuckEnded.load());
    EXPECT_GT (steps->dependentAnswered, steps->stuckAnswered);
    EXPECT_TRUE (test::pumpUntil ([]
                                  { return DiskLook::getNumThreads() <= 1; },
                                  test::waitLimitMs));
}

// A save of a preset queued behind a stuck look when JUCE shuts down is still made after the
// shutdown, and a save of the same preset asked after it, by an instance made anew, must land
// last: the lane's later look waits for the lasting one, even while the lasting one's thread is
// held by a stuck look of another lane it has to wait for first.
TEST (DiskLookTest, ALastingLookLeftByAShutdownIsMadeBeforeItsLanesLaterLooks)
{
    const test::ScopedTempFolder temp;
    const auto lane = DiskLook::getLane ("lasting lane " + temp.get().getFullPathName());
    const auto otherLane = DiskLook::getLane ("other lasting lane " + temp.get().getFullPathName());

    struct Disk
    {
        juce::WaitableEvent laneAnswers{true}, otherAnswers{true};
        std::atomic<int> numStuckBegan{0};
        std::mutex lock;
        juce::StringArray made; // the order the looks were made in
        void make (const juce::String& what)
        {
            const std::lock_guard<std::mutex> guard (lock);
            made.add (what);
        }
    };
    auto disk = std::make_shared<Disk>();

    const auto stuckOn = [disk] (juce::WaitableEvent& answers)
    {
        return [disk, &answers]() -> DiskLook::Answer
        {
            ++disk->numStuckBegan;
            answers.wait (-1);
            return {};
        };
    };
    DiskLook::post (otherLane, stuckOn (disk->otherAnswers));
    DiskLook::post (lane, stuckOn (disk->laneAnswers));
    ASSERT_TRUE (test::pumpUntil ([disk]
                                  { return disk->numStuckBegan == 2; },
                                  test::waitLimitMs));

    DiskLook::postLasting (otherLane, [disk]() -> DiskLook::Answer
                           {
                               disk->make ("other lane's lasting");
                               return {}; });
    DiskLook::postLasting (lane, [disk]() -> DiskLook::Answer
                           {
                               disk->make ("older");
                               return {}; });

    // JUCE's shutdown (the last instance deleted) leaves both stuck looks behind, then the next
    // instance asks again.
    DiskLook::deleteInstance();
    auto newerAnswered = std::make_shared<std::atomic<bool>> (false);
    DiskLook::post (lane, [disk, newerAnswered]() -> DiskLook::Answer
                    {
                        disk->make ("newer");
                        return [newerAnswered]
                        { *newerAnswered = true; }; });

    // The lane's stuck look ends: the newer look is not made while the older one waits for the
    // other lane, though a look of no lane posted after it is.
    disk->laneAnswers.signal();
    ASSERT_TRUE (test::pumpUntil ([]
                                  { return DiskLook::getNumBusy() <= 1; },
                                  test::waitLimitMs));
    EXPECT_TRUE (test::HeldDiskLooks::aLookOfNoLaneIsMade (test::waitLimitMs));
    {
        const std::lock_guard<std::mutex> guard (disk->lock);
        EXPECT_FALSE (disk->made.contains ("newer")) << disk->made.joinIntoString (", ");
    }

    disk->otherAnswers.signal();
    ASSERT_TRUE (test::pumpUntil ([newerAnswered]
                                  { return newerAnswered->load(); },
                                  test::waitLimitMs));
    const std::lock_guard<std::mutex> guard (disk->lock);
    EXPECT_EQ (disk->made.joinIntoString (", "), "other lane's lasting, older, newer");
}

// What the end of the process waits for before its statics go: a look in flight until it ends,
// one stuck on the disk up to the bound from when it began, then no longer.
TEST (DiskLookTest, TheProcessesEndWaitsForALookInFlightAndGivesUpOnAStuckOneAtTheBound)
{
    using Clock = std::chrono::steady_clock;
    for (const bool answers : {true, false})
    {
        SCOPED_TRACE (answers ? "the disk answers" : "the disk stays stalled");
        const test::ScopedTempFolder temp;
        const auto fifo = makeFifo (temp.get());
        ASSERT_NE (fifo, juce::File());

        struct Shared
        {
            std::atomic<bool> hasBegun{false};
            std::atomic<bool> hasEnded{false};
        };
        auto shared = std::make_shared<Shared>();
        // Before the look begins, so that its bound cannot end before this plus the bound.
        const auto posted = Clock::now();
        DiskLook::post ([fifo, shared]() -> DiskLook::Answer
                        {
                            shared->hasBegun = true;
                            const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
                            if (fd >= 0)
                                ::close (fd);
                            shared->hasEnded = true;
                            return {}; });
        ASSERT_TRUE (test::pumpUntil ([shared]
                                      { return shared->hasBegun.load(); },
                                      test::waitLimitMs));

        std::atomic<bool> hasReturned{false};
        bool endedAtTheReturn = false;
        Clock::time_point returnedAt;
        std::thread ending ([&]
                            {
                                DiskLook::waitAtTheProcessEnd();
                                endedAtTheReturn = shared->hasEnded.load();
                                returnedAt = Clock::now();
                                hasReturned = true; });
        if (answers)
        {
            EXPECT_TRUE (letTheDiskAnswer (fifo));
        }
        EXPECT_TRUE (test::pumpUntil ([&hasReturned]
                                      { return hasReturned.load(); },
                                      test::waitLimitMs));
        ending.join();

        // Returned after the look ended, or (had the machine delayed the answer) at the bound.
        const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds> (returnedAt - posted).count();
        if (answers)
        {
            EXPECT_TRUE (endedAtTheReturn || waitedMs >= DiskLook::shutdownWaitMs) << waitedMs << " ms";
        }
        else
        {
            EXPECT_FALSE (endedAtTheReturn);
            EXPECT_GE (waitedMs, DiskLook::shutdownWaitMs);
            EXPECT_TRUE (letTheDiskAnswer (fifo));
        }
        EXPECT_TRUE (test::pumpUntil ([shared]
                                      { return shared->hasEnded.load(); },
                                      test::waitLimitMs));
    }
}

TEST (DiskLookTest, AModuleUnloadedWhileALookIsStuckReturnsAtOnceAndKeepsItsCodeForTheStuckThread)
{
    const test::ScopedTempFolder temp;
    const auto fifo = makeFifo (temp.get());
    ASSERT_NE (fifo, juce::File());

    vesk_test::SpawnedProcess probe ({DISK_LOOK_PROBE_PATH, DISK_LOOK_MODULE_PATH, fifo.getFullPathName()});
    ASSERT_TRUE (probe.isStarted());
    // Each step within the wait limit: a look queued behind the stuck one, or a shutdown that
    // waits for it, never comes.
    EXPECT_EQ (probe.readLine (test::waitLimitMs), juce::String ("later look made"));
    EXPECT_EQ (probe.readLine (test::waitLimitMs), juce::String ("shut down"));
    EXPECT_EQ (probe.readLine (test::waitLimitMs), juce::String ("unloaded"));
    EXPECT_EQ (probe.readLine (test::waitLimitMs), juce::String ("kept"));
    // Once its disk answers, the stuck thread runs on in the module's code and ends; the process
    // then ends cleanly.
    EXPECT_EQ (probe.readLine (test::waitLimitMs), juce::String ("released"));
    const auto status = probe.waitForEnd (test::waitLimitMs);
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
}

// A host that makes and deletes its only instance again and again while the disk stays stalled:
// each round's stuck looks are left behind by JUCE's shutdown, and the module, kept loaded for
// them, begins a new round with a fresh singleton of the looks. The threads left inside looks
// never pass the module's bound, counted over all rounds; the looks beyond it wait, and are
// dropped by the round's shutdown.
TEST (DiskLookTest, TheThreadsLeftInStuckLooksStayWithinTheBoundOverManyLoadsOfTheModule)
{
    const test::ScopedTempFolder temp;
    const auto fifo = makeFifo (temp.get());
    ASSERT_NE (fifo, juce::File());
    constexpr int cycles = 6;
    constexpr int looksPerCycle = 2;
    static_assert (cycles * looksPerCycle > DiskLook::maxLeftBehind);

    vesk_test::SpawnedProcess probe ({DISK_LOOK_PROBE_PATH, DISK_LOOK_MODULE_PATH, fifo.getFullPathName(), juce::String (cycles), juce::String (looksPerCycle)});
    ASSERT_TRUE (probe.isStarted());
    int began = 0;
    for (int round = 1; round <= cycles; ++round)
    {
        const auto line = probe.readLine (test::waitLimitMs).value_or ("(none)");
        ASSERT_TRUE (line.startsWith ("cycle " + juce::String (round) + ": ")) << line;
        began += line.fromFirstOccurrenceOf (": ", false, false).getIntValue();
    }
    EXPECT_EQ (began, DiskLook::maxLeftBehind);
    const auto threads = probe.readLine (test::waitLimitMs);
    EXPECT_EQ (threads, "threads " + juce::String (DiskLook::maxLeftBehind) + " of at most " + juce::String (DiskLook::maxLeftBehind));
    EXPECT_EQ (probe.readLine (test::waitLimitMs), juce::String ("released"));
    const auto status = probe.waitForEnd (test::waitLimitMs);
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
}
} // namespace sonaplex::platform
