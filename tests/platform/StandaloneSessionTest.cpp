#include <MessagePump.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <platform/StandaloneSession.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace sonaplex::platform
{
namespace
{
    const juce::String earlierSession ("<PROPERTIES><VALUE name=\"filterState\" val=\"earlier\"/><VALUE name=\"windowX\" val=\"5\"/>"
                                       "<VALUE name=\"lastStateFile\" val=\"/kept\"/></PROPERTIES>\n");

    /** A disk that does not answer until released: the session's first look at it waits here. */
    struct StalledDisk
    {
        juce::File waitThenGive (const juce::File& file)
        {
            std::unique_lock<std::mutex> guard (lock);
            isWaiting = true;
            changed.notify_all();
            changed.wait (guard, [this]
                          { return isReleased; });
            return file;
        }

        bool waitsSomewhere()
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
    StandaloneSession session ([file, stalled]
                               { return stalled->waitThenGive (file); },
                               told.reporter(),
                               told.loaded());
    ASSERT_TRUE (test::pumpUntil ([stalled]
                                  { return stalled->waitsSomewhere(); },
                                  test::waitLimitMs));

    // A new session meanwhile, which the user changes.
    EXPECT_FALSE (session.waitUntilLoaded (100));
    EXPECT_FALSE (session.isLoaded());
    EXPECT_EQ (session.getValue ("filterState", "(none)"), "(none)");
    session.setValue ("windowX", 9);
    session.setValue ("audioSetup", "<DEVICESETUP/>");

    // The close's wait ends within its bound, saying the disk did not answer, and the file is as it was.
    std::optional<bool> answered;
    session.whenWritten (200, [&answered] (bool a)
                         { answered = a; });
    ASSERT_TRUE (test::pumpUntil ([&answered]
                                  { return answered.has_value(); },
                                  test::waitLimitMs));
    EXPECT_FALSE (*answered);
    EXPECT_FALSE (session.waitUntilWritten (test::waitLimitMs));
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (session.getFile(), juce::File());

    // The disk answers: the file's values come where the run set none, and what the run set is
    // written into the file beside what the file held.
    stalled->release();
    ASSERT_TRUE (test::pumpUntil ([&told]
                                  { return told.taken.has_value(); },
                                  test::waitLimitMs));
    EXPECT_TRUE (session.isLoaded());
    EXPECT_EQ (session.getFile(), file);
    EXPECT_EQ (told.taken->joinIntoString (","), "filterState,lastStateFile");
    EXPECT_EQ (session.getValue ("filterState"), "earlier");
    EXPECT_EQ (session.getValue ("windowX"), "9");
    ASSERT_TRUE (test::pumpUntil ([file]
                                  { return storedValue (file, "windowX") == "9" && storedValue (file, "audioSetup") == "<DEVICESETUP/>"; },
                                  test::waitLimitMs))
        << storedValue (file, "windowX") << " " << storedValue (file, "audioSetup");
    EXPECT_EQ (storedValue (file, "filterState"), "earlier");
    EXPECT_EQ (storedValue (file, "lastStateFile"), "/kept");

    // Later changes go on being written.
    session.setValue ("filterState", "mine");
    session.removeValue ("lastStateFile");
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
    StandaloneSession session ([file]
                               { return file; },
                               told.reporter(),
                               told.loaded());
    // Taken at once when the disk answers within the wait, as the program's opening does.
    ASSERT_TRUE (session.waitUntilLoaded (test::waitLimitMs));
    ASSERT_TRUE (told.taken.has_value());
    EXPECT_TRUE (told.taken->isEmpty());
    EXPECT_EQ (storedValue (file, "filterState"), "(none)");

    session.setValue ("filterState", "a");
    EXPECT_TRUE (session.waitUntilWritten (test::waitLimitMs));
    EXPECT_EQ (storedValue (file, "filterState"), "a");

    std::optional<bool> written;
    session.setValue ("filterState", "b");
    session.whenWritten (test::waitLimitMs, [&written] (bool w)
                         { written = w; });
    ASSERT_TRUE (test::pumpUntil ([&written]
                                  { return written.has_value(); },
                                  test::waitLimitMs));
    EXPECT_TRUE (*written);
    EXPECT_EQ (storedValue (file, "filterState"), "b");
    EXPECT_TRUE (told.problems.isEmpty()) << told.problems.joinIntoString ("\n");
}

TEST (StandaloneSessionTest, AProblemOfTheFileIsToldOnTheMessageThreadOnceItsDiskAnswers)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");
    ASSERT_TRUE (file.replaceWithText ("no session"));

    Told told;
    const StandaloneSession session ([file]
                                     { return file; },
                                     told.reporter(),
                                     told.loaded());
    ASSERT_TRUE (test::pumpUntil ([&told]
                                  { return told.taken.has_value(); },
                                  test::waitLimitMs));
    ASSERT_EQ (told.problems.size(), 1);
    EXPECT_TRUE (told.problems[0].contains ("could not be read")) << told.problems[0];
    EXPECT_EQ (file.getSiblingFile ("Sonaplex Pro.settings.unreadable").loadFileAsString(), "no session");
}
} // namespace sonaplex::platform
