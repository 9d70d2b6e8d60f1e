// A log shared by threads, by other copies of the writer (another plug-in build in the same host)
// and by other processes: each text whole and once, one header per start of logging. The
// appender never waits for another writer's lock: these writers try again until it is free, as
// the log writer's thread does.
#include <vesk_core/utils/LogFileAppender.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const juce::String header ("== started ==\n");

juce::String textOf (const juce::String& writer, int i)
{
    // Long enough that a text split by another writer's would show.
    return writer + " " + juce::String (i) + " " + juce::String::repeatedString ("x", 200) + "\n";
}

using Outcome = vesk::LogFileAppender::Outcome;

Outcome appendWhenFree (vesk::LogFileAppender& appender, const juce::File& log, const juce::String& text)
{
    auto outcome = Outcome::busy;
    while ((outcome = appender.append (log, text, []
                                       { return header; }))
           == Outcome::busy)
        std::this_thread::yield();
    return outcome;
}

juce::StringArray linesOf (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

// Writers, each with an appender of its own (another process, or another copy of the writer in
// this one) or sharing this process's, write count texts each at once.
void writeAtOnce (const juce::File& log, int threadsSharingOne, int processes, int count, juce::int64 trimAboveBytes)
{
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
    {
        const auto child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            vesk::LogFileAppender own (trimAboveBytes);
            auto isWhole = true;
            for (int i = 0; i < count; ++i)
                isWhole = appendWhenFree (own, log, textOf ("process" + juce::String (p), i)) == Outcome::written && isWhole;
            ::_exit (isWhole ? 0 : 1);
        }
        children.push_back (child);
    }

    vesk::LogFileAppender shared (trimAboveBytes);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadsSharingOne; ++t)
        threads.emplace_back ([&shared, &log, t, count]
                              {
                                  for (int i = 0; i < count; ++i)
                                      EXPECT_EQ (appendWhenFree (shared, log, textOf ("thread" + juce::String (t), i)), Outcome::written); });
    for (auto& thread : threads)
        thread.join();
    for (const auto child : children)
    {
        int status = 0;
        EXPECT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }
}
} // namespace

TEST (LogFileAppenderTest, ThreadsAndProcessesWritingAtOnceLeaveEveryTextOnceWholeUnderOneHeaderEach)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto log = folder.get().getChildFile ("shared.log");
    ASSERT_TRUE (log.create().wasOk());
    constexpr int threads = 4, processes = 3, count = 200;

    writeAtOnce (log, threads, processes, count, -1);

    std::map<juce::String, int> seen;
    int headers = 0;
    for (const auto& line : linesOf (log))
    {
        if (line + "\n" == header)
            ++headers;
        else
            ++seen[line];
    }
    EXPECT_EQ (headers, 1 + processes) << "one start of logging for this process's writer, one for each other process's";
    EXPECT_EQ (seen.size(), (size_t) ((threads + processes) * count));
    for (const auto& [line, times] : seen)
    {
        EXPECT_EQ (times, 1) << line;
        EXPECT_TRUE (line.endsWith (juce::String::repeatedString ("x", 200))) << "split: " << line;
    }
}

TEST (LogFileAppenderTest, TrimmingWhileOthersWriteKeepsEachLineWholeAndNeverWritesOneTwice)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto log = folder.get().getChildFile ("trimmed.log");
    ASSERT_TRUE (log.create().wasOk());
    constexpr juce::int64 limit = 8 * 1024;

    writeAtOnce (log, 3, 2, 300, limit);

    std::map<juce::String, int> seen;
    for (const auto& line : linesOf (log))
    {
        if (line + "\n" == header)
            continue;
        EXPECT_EQ (++seen[line], 1) << line;
        EXPECT_TRUE (line.endsWith (juce::String::repeatedString ("x", 200))) << "split: " << line;
    }
    EXPECT_LE (log.getSize(), limit + 300) << "at most the limit and the last text";
    EXPECT_FALSE (seen.empty());
}

TEST (LogFileAppenderTest, AHeaderStartsEachLogTheWriterFindsAnew)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto log = folder.get().getChildFile ("anew.log");
    vesk::LogFileAppender appender;
    const auto headerNow = []
    { return header; };

    EXPECT_EQ (appender.append (log, "nowhere\n", headerNow), Outcome::noFile) << "a missing log is never made";
    EXPECT_FALSE (log.exists());

    ASSERT_TRUE (log.create().wasOk());
    for (const auto* text : {"one\n", "two\n", "three\n"})
        EXPECT_EQ (appender.append (log, text, headerNow), Outcome::written);
    EXPECT_EQ (log.loadFileAsString(), header + "one\ntwo\nthree\n");

    // Deleted and made again, or emptied by someone: logging starts again.
    ASSERT_TRUE (log.deleteFile());
    ASSERT_TRUE (log.create().wasOk());
    EXPECT_EQ (appender.append (log, "four\n", headerNow), Outcome::written);
    ASSERT_TRUE (log.replaceWithText (""));
    EXPECT_EQ (appender.append (log, "five\n", headerNow), Outcome::written);
    EXPECT_EQ (log.loadFileAsString(), header + "five\n");
}
