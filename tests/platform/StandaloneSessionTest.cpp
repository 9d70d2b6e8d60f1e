#include <MessagePump.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <platform/DiskLook.h>
#include <platform/StandaloneSession.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace sonaplex::platform
{
namespace
{
    const juce::String earlierSession ("<PROPERTIES><VALUE name=\"filterState\" val=\"earlier\"/><VALUE name=\"windowX\" val=\"5\"/>"
                                       "<VALUE name=\"lastStateFile\" val=\"/kept\"/></PROPERTIES>\n");

    /** A disk that does not answer until released: the session's first look at it waits here. */
    struct StalledDisk
    {
        juce::File holdThenGive (const juce::File& file)
        {
            std::unique_lock<std::mutex> guard (lock);
            isWaiting = true;
            changed.notify_all();
            changed.wait (guard, [this]
                          { return isReleased; });
            return file;
        }

        bool holds()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return isWaiting;
        }

        void release()
        {
            const std::lock_guard<std::mutex> guard (lock);
            isReleased = true;
            changed.notify_all();
        }

        std::mutex lock;
        std::condition_variable changed;
        bool isWaiting = false;
        bool isReleased = false;
    };

    /** A disk the session's thread waits on, sleeping, or a machine so busy that the thread, in its
        job, runs without getting anywhere, until released. */
    struct HeldThread
    {
        explicit HeldThread (bool spinsToUse)
            : spins (spinsToUse)
        {
        }

        juce::File holdThenGive (const juce::File& file)
        {
            if (!spins)
                return sleeping.holdThenGive (file);
            isSpinning = true;
            while (!isReleased.load())
            {
            }
            return file;
        }

        bool holds() { return spins ? isSpinning.load() : sleeping.holds(); }

        void release()
        {
            isReleased = true;
            sleeping.release();
        }

        const bool spins;
        StalledDisk sleeping;
        std::atomic<bool> isSpinning{false};
        std::atomic<bool> isReleased{false};
    };

    /** The value of key as a fresh reader finds it in file; "(unreadable)" when it is no session. */
    juce::String storedValue (const juce::File& file, const juce::String& key)
    {
        juce::PropertiesFile::Options options;
        options.doNotSave = true;
        const juce::PropertiesFile reader (file, options);
        return reader.isValidFile() ? reader.getValue (key, "(none)") : juce::String ("(unreadable)");
    }

    /** What a session tells: its problems and the keys it took from its file. */
    struct Told
    {
        StandaloneSession::Reporter reporter()
        {
            return [this] (const juce::String& message)
            {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                problems.add (message);
            };
        }

        StandaloneSession::Loaded loaded()
        {
            return [this] (const juce::StringArray& keys)
            {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                taken = keys;
                taken->sort (false);
            };
        }

        /** A session that finds its file with findFile and tells this. */
        std::unique_ptr<StandaloneSession> start (StandaloneSession::FileFinder findFile)
        {
            return std::make_unique<StandaloneSession> (std::move (findFile), reporter(), loaded());
        }

        /** A session whose first look for file is held by hold (a StalledDisk or a HeldThread), once
            its thread is held there; null when it never gets there. */
        template <typename Hold>
        std::unique_ptr<StandaloneSession> startHeld (const juce::File& file, const std::shared_ptr<Hold>& hold)
        {
            auto session = start ([file, hold]
                                  { return hold->holdThenGive (file); });
            if (!test::pumpUntil ([hold]
                                  { return hold->holds(); },
                                  test::waitLimitMs))
                return nullptr;
            return session;
        }

        juce::StringArray problems;
        std::optional<juce::StringArray> taken;
    };
} // namespace

TEST (StandaloneSessionTest, BeginsNewWhileItsFileStallsWritesNothingThenAndTakesTheFilesValuesOnlyWhereTheRunSetNone)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");
    ASSERT_TRUE (file.replaceWithText (earlierSession));
    const auto before = file.loadFileAsString();

    // Shared with the session's thread, which a failed test may leave waiting there.
    const auto stalled = std::make_shared<StalledDisk>();
    Told told;
    auto session = told.startHeld (file, stalled);
    ASSERT_NE (session, nullptr) << "the session's thread never reached what holds it";

    // A new session meanwhile, which the user changes.
    EXPECT_FALSE (session->waitUntilLoaded (100));
    EXPECT_FALSE (session->isLoaded());
    EXPECT_EQ (session->getValue ("filterState", "(none)"), "(none)");
    session->setValue ("windowX", 9);
    session->setValue ("audioSetup", "<DEVICESETUP/>");

    // The close's wait ends within its bound, saying the disk did not answer, and the file is as it was.
    std::optional<StandaloneSession::Written> answered;
    session->whenWritten (200, [&answered] (const StandaloneSession::Written& w)
                          { answered = w; });
    ASSERT_TRUE (test::pumpUntil ([&answered]
                                  { return answered.has_value(); },
                                  test::waitLimitMs));
    EXPECT_NE (answered->answer, StandaloneSession::Answer::answered);
    EXPECT_NE (session->waitUntilWritten (test::waitLimitMs).answer, StandaloneSession::Answer::answered);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (session->getFile(), juce::File());

    // The disk answers: the file's values come where the run set none, and what the run set is
    // written into the file beside what the file held.
    stalled->release();
    ASSERT_TRUE (test::pumpUntil ([&told]
                                  { return told.taken.has_value(); },
                                  test::waitLimitMs));
    EXPECT_TRUE (session->isLoaded());
    EXPECT_EQ (session->getFile(), file);
    EXPECT_EQ (told.taken->joinIntoString (","), "filterState,lastStateFile");
    EXPECT_EQ (session->getValue ("filterState"), "earlier");
    EXPECT_EQ (session->getValue ("windowX"), "9");
    ASSERT_TRUE (test::pumpUntil ([file]
                                  { return storedValue (file, "windowX") == "9" && storedValue (file, "audioSetup") == "<DEVICESETUP/>"; },
                                  test::waitLimitMs))
        << storedValue (file, "windowX") << " " << storedValue (file, "audioSetup");
    EXPECT_EQ (storedValue (file, "filterState"), "earlier");
    EXPECT_EQ (storedValue (file, "lastStateFile"), "/kept");

    // Later changes go on being written.
    session->setValue ("filterState", "mine");
    session->removeValue ("lastStateFile");
    EXPECT_TRUE (test::pumpUntil ([file]
                                  { return storedValue (file, "filterState") == "mine" && storedValue (file, "lastStateFile") == "(none)"; },
                                  test::waitLimitMs));
    EXPECT_TRUE (told.problems.isEmpty()) << told.problems.joinIntoString ("\n");
}

TEST (StandaloneSessionTest, AFileThatAnswersIsTakenWithinTheOpeningsWaitAndEachChangeIsWritten)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("new").getChildFile ("Sonaplex Pro.settings");

    Told told;
    auto session = told.start ([file]
                               { return file; });
    // Taken at once when the disk answers within the wait, as the program's opening does.
    ASSERT_TRUE (session->waitUntilLoaded (test::waitLimitMs));
    ASSERT_TRUE (told.taken.has_value());
    EXPECT_TRUE (told.taken->isEmpty());
    EXPECT_EQ (storedValue (file, "filterState"), "(none)");

    session->setValue ("filterState", "a");
    EXPECT_EQ (session->waitUntilWritten (test::waitLimitMs).answer, StandaloneSession::Answer::answered);
    EXPECT_EQ (storedValue (file, "filterState"), "a");

    std::optional<StandaloneSession::Written> written;
    session->setValue ("filterState", "b");
    session->whenWritten (test::waitLimitMs, [&written] (const StandaloneSession::Written& w)
                          { written = w; });
    ASSERT_TRUE (test::pumpUntil ([&written]
                                  { return written.has_value(); },
                                  test::waitLimitMs));
    EXPECT_EQ (written->answer, StandaloneSession::Answer::answered);
    EXPECT_TRUE (written->problems.isEmpty()) << written->problems.joinIntoString ("\n");
    EXPECT_EQ (storedValue (file, "filterState"), "b");
    EXPECT_TRUE (told.problems.isEmpty()) << told.problems.joinIntoString ("\n");
}

TEST (StandaloneSessionTest, AProblemOfTheFileIsToldOnTheMessageThreadOnceItsDiskAnswers)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");
    ASSERT_TRUE (file.replaceWithText ("no session"));

    Told told;
    const auto session = told.start ([file]
                                     { return file; });
    ASSERT_TRUE (test::pumpUntil ([&told]
                                  { return told.taken.has_value(); },
                                  test::waitLimitMs));
    ASSERT_EQ (told.problems.size(), 1);
    EXPECT_TRUE (told.problems[0].contains ("could not be read")) << told.problems[0];
    EXPECT_EQ (file.getSiblingFile ("Sonaplex Pro.settings.unreadable").loadFileAsString(), "no session");
}
TEST (StandaloneSessionTest, AWriteAnsweredAfterTheClosesWaitGaveUpIsToldOnceByTheCloseAndTheWaitNamesWhatHeldIt)
{
    struct Case
    {
        const char* name;
        bool spins;
        StandaloneSession::Answer held;
    };
    for (const auto& c : {Case{"a disk that holds the thread", false, StandaloneSession::Answer::diskHeld},
                          Case{"a machine too busy for the thread", true, StandaloneSession::Answer::machineBusy}})
    {
        SCOPED_TRACE (c.name);
        const test::ScopedTempFolder temp;
        // A folder where the file goes: its writes fail at once, when they are made.
        const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");
        ASSERT_TRUE (file.createDirectory().wasOk());

        // Shared with the session's thread, which a failed test may leave held there.
        const auto held = std::make_shared<HeldThread> (c.spins);
        Told told;
        auto session = told.startHeld (file, held);
        ASSERT_NE (session, nullptr) << "the session's thread never reached what holds it";
        session->setValue ("filterState", "mine");

        // The close's wait gives up at its bound, naming what held the write.
        std::optional<StandaloneSession::Written> written;
        std::optional<juce::StringArray> late;
        int numLate = 0;
        session->whenWritten (
            1000,
            [&written] (const StandaloneSession::Written& w)
            { written = w; },
            [&late, &numLate] (const juce::StringArray& problems)
            {
                late = problems;
                ++numLate;
            },
            3000);
        ASSERT_TRUE (test::pumpUntil ([&written]
                                      { return written.has_value(); },
                                      test::waitLimitMs));
        EXPECT_EQ (written->answer, c.held);
        EXPECT_TRUE (written->problems.isEmpty()) << written->problems.joinIntoString ("\n");

        // The writes fail once the thread goes on: the close is told, once, and the Reporter not.
        held->release();
        ASSERT_TRUE (test::pumpUntil ([&late]
                                      { return late.has_value(); },
                                      test::waitLimitMs));
        ASSERT_EQ (late->size(), 1) << late->joinIntoString ("\n");
        EXPECT_TRUE ((*late)[0].contains ("cannot be saved")) << (*late)[0];
        EXPECT_TRUE (file.isDirectory());

        // Nothing more comes, at the program's end's wait either.
        test::pumpMessages (200);
        EXPECT_EQ (numLate, 1);
        const auto atEnd = session->waitUntilWritten (test::waitLimitMs);
        EXPECT_EQ (atEnd.answer, StandaloneSession::Answer::answered);
        EXPECT_TRUE (atEnd.problems.isEmpty()) << atEnd.problems.joinIntoString ("\n");
        session = nullptr;
        EXPECT_TRUE (told.problems.isEmpty()) << told.problems.joinIntoString ("\n");
    }
}

TEST (StandaloneSessionTest, TheProgramsEndsWaitGivesBackWhatTheWritesMetWithoutTheMessageLoop)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");

    Told told;
    auto session = told.start ([file]
                               { return file; });
    ASSERT_TRUE (session->waitUntilLoaded (test::waitLimitMs));
    session->setValue ("filterState", "a");
    ASSERT_EQ (session->waitUntilWritten (test::waitLimitMs).answer, StandaloneSession::Answer::answered);

    // A folder put where the file goes: the last write fails, and the wait, after which no
    // message is handled, gives that back at once, told nowhere else.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory().wasOk());
    session->setValue ("filterState", "b");
    session->setValue ("windowX", 3);
    const auto written = session->waitUntilWritten (test::waitLimitMs);
    EXPECT_EQ (written.answer, StandaloneSession::Answer::answered);
    ASSERT_EQ (written.problems.size(), 1) << written.problems.joinIntoString ("\n");
    EXPECT_TRUE (written.problems[0].contains ("cannot be saved")) << written.problems[0];
    test::pumpMessages (200);
    EXPECT_TRUE (told.problems.isEmpty()) << told.problems.joinIntoString ("\n");
}

TEST (StandaloneSessionTest, AWriteThatOnlyWaitsForTheProcessorIsWaitedForPastTheDisksBound)
{
    // Each way a close waits: its poll on the message thread, and the program's end's blocking wait.
    for (const bool blocks : {false, true})
    {
        SCOPED_TRACE (blocks ? "the program's end" : "the close");
        const test::ScopedTempFolder temp;
        const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");

        // A thread that runs all along, as one given little of a busy machine's processors does.
        const auto held = std::make_shared<HeldThread> (true);
        Told told;
        auto session = told.startHeld (file, held);
        ASSERT_NE (session, nullptr) << "the session's thread never reached what holds it";
        session->setValue ("filterState", "mine");

        // Let go only once the disk's bound has passed well over: the wait must still be on.
        constexpr int diskBoundMs = 200;
        const auto start = juce::Time::getMillisecondCounter();
        const auto pastTheBound = [start]
        { return juce::Time::getMillisecondCounter() - start > 3 * diskBoundMs; };
        std::optional<StandaloneSession::Written> written;
        if (blocks)
        {
            std::thread releaser ([held, pastTheBound]
                                  {
                                      while (!pastTheBound())
                                          std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                      held->release(); });
            written = session->waitUntilWritten (diskBoundMs, test::waitLimitMs);
            releaser.join();
        }
        else
        {
            session->whenWritten (
                diskBoundMs,
                [&written] (const StandaloneSession::Written& w)
                { written = w; },
                nullptr,
                test::waitLimitMs);
            ASSERT_TRUE (test::pumpUntil (pastTheBound, test::waitLimitMs));
            EXPECT_FALSE (written.has_value());
            held->release();
            ASSERT_TRUE (test::pumpUntil ([&written]
                                          { return written.has_value(); },
                                          test::waitLimitMs));
        }
        EXPECT_EQ (written->answer, StandaloneSession::Answer::answered);
        EXPECT_TRUE (written->problems.isEmpty()) << written->problems.joinIntoString ("\n");
        EXPECT_EQ (storedValue (file, "filterState"), "mine");
        EXPECT_TRUE (told.problems.isEmpty()) << told.problems.joinIntoString ("\n");
    }
}

// The program ends while the session's disk stalls: the session goes within its bound, which is the
// disk looks' (DiskLook.h), leaving its one thread held there with what was queued; once the disk
// answers, the thread ends without writing what the close gave up on, and the file keeps what it held.
TEST (StandaloneSessionTest, ASessionEndedWhileItsDiskStallsGoesWithinTheBoundAndItsThreadEndsOnceTheDiskAnswers)
{
    const auto numThreads = []
    { return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories); };

    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");
    ASSERT_TRUE (file.replaceWithText (earlierSession));
    // A sanitizer's runtime starts a thread of its own beside the first one the program makes:
    // made before the count, so that only the session's are counted.
    std::thread ([] {}).join();
    const auto threadsBefore = numThreads();

    const auto stalled = std::make_shared<StalledDisk>();
    Told told;
    auto session = told.startHeld (file, stalled);
    ASSERT_NE (session, nullptr) << "the session's thread never reached what holds it";
    session->setValue ("windowX", 9);

    const auto began = std::chrono::steady_clock::now();
    session = nullptr;
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - began).count();
    // The claimed bound, checked well below a hang.
    EXPECT_LT (tookMs, 5 * DiskLook::shutdownWaitMs);
    EXPECT_EQ (numThreads(), threadsBefore + 1);

    stalled->release();
    EXPECT_TRUE (test::pumpUntil ([&]
                                  { return numThreads() <= threadsBefore; },
                                  test::waitLimitMs))
        << numThreads() << " threads, " << threadsBefore << " before";
    EXPECT_EQ (storedValue (file, "windowX"), "5");
    EXPECT_EQ (storedValue (file, "filterState"), "earlier");
    EXPECT_FALSE (told.taken.has_value());
}
} // namespace sonaplex::platform
