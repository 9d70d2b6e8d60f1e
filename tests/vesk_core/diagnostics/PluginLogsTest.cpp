#include <platform/ProductFolders.h>
#include <vesk_core/diagnostics/PluginLogs.h>
#include <vesk_core/utils/SystemErrorBuffer.h>

#include <HeldDiskLooks.h>
#include <SpawnedProcess.h>
#include <WaitLimit.h>
#include <Watchdog.h>

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr auto waitLimitMs = sonaplex::test::waitLimitMs;

// Each test decides afresh whether the log file exists when the log is first used. Lines reach
// the file through the log writer's thread: each test's land before its file goes.
class PluginLogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (vesk::PluginLogs::waitUntilWritten (waitLimitMs));
        vesk::PluginLogs::deleteInstance();
        logFile = sonaplex::platform::getUserDataFolder().getChildFile ("tolvane.log");
        logFile.setReadOnly (false);
        logFile.deleteRecursively();
    }

    void TearDown() override
    {
        EXPECT_TRUE (vesk::PluginLogs::waitUntilWritten (waitLimitMs));
        vesk::PluginLogs::deleteInstance();
        logFile.setReadOnly (false);
        logFile.deleteRecursively();
    }

    juce::StringArray readLines() const
    {
        EXPECT_TRUE (vesk::PluginLogs::waitUntilWritten (waitLimitMs));
        juce::StringArray lines;
        lines.addTokens (logFile.loadFileAsString(), "\n", {});
        lines.removeEmptyStrings (false);
        return lines;
    }

    juce::File logFile;
};

// "5 Mar 2018 9:07:03:[tag|] message"
const std::regex linePattern (R"(^\d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}:\[([^|]*)\|\] (.*)\r$)");

TEST_F (PluginLogsTest, WithoutTheFileNothingIsWritten)
{
    auto* logs = vesk::PluginLogs::getInstance();
    ASSERT_NE (logs, nullptr);
    EXPECT_FALSE (logs->isEnabled());

    for (int i = 0; i < 1000; ++i)
        logs->write ("PluginLogsTest::write", " DEBUG: nothing");

    ASSERT_TRUE (vesk::PluginLogs::waitUntilWritten (waitLimitMs));
    EXPECT_FALSE (logFile.exists());
}

TEST_F (PluginLogsTest, WithTheFileEachWriteAppendsOneCrLfLine)
{
    ASSERT_TRUE (logFile.create());
    auto* logs = vesk::PluginLogs::getInstance();
    ASSERT_TRUE (logs->isEnabled());
    EXPECT_EQ (logs->getFile(), logFile);

    logs->write ("XmlSliderVK::setValue", " DEBUG: value out of range");
    logs->write ("", "plain\nsecond part");
    logs->write ("Odd\r\nTag", " DEBUG: \"Pads\r\n\" \x1b[2J");

    const auto lines = readLines();
    const auto text = logFile.loadFileAsString();
    EXPECT_FALSE (text.startsWith ("\xef\xbb\xbf")) << "no byte-order mark";
    EXPECT_TRUE (text.endsWith ("\r\n"));
    EXPECT_EQ (text.removeCharacters ("\r").length() + 3, text.length()) << "one CR LF per write, none inside a line";
    ASSERT_EQ (lines.size(), 3);

    std::smatch match;
    const auto first = lines[0].toStdString();
    ASSERT_TRUE (std::regex_match (first, match, linePattern)) << first;
    EXPECT_EQ (match[1].str(), "XmlSliderVK::setValue");
    EXPECT_EQ (match[2].str(), " DEBUG: value out of range") << "two blanks after the bracket";

    const auto second = lines[1].toStdString();
    ASSERT_TRUE (std::regex_match (second, match, linePattern)) << second;
    EXPECT_EQ (match[1].str(), "");
    EXPECT_EQ (match[2].str(), "plain\\nsecond part") << "a line feed in the message stays on its line, readable";

    const auto third = lines[2].toStdString();
    ASSERT_TRUE (std::regex_match (third, match, linePattern)) << third;
    EXPECT_EQ (match[1].str(), "Odd\\r\\nTag");
    EXPECT_EQ (match[2].str(), " DEBUG: \"Pads\\r\\n\" \\x1b[2J");
}

TEST_F (PluginLogsTest, TheSwitchIsTheFileAtFirstUse)
{
    auto* logs = vesk::PluginLogs::getInstance();
    // First use is when the disk looks: the file made once it has answered.
    ASSERT_FALSE (logs->isEnabled());
    ASSERT_TRUE (logFile.create());
    logs->write ("t", "m");
    ASSERT_TRUE (vesk::PluginLogs::waitUntilWritten (waitLimitMs));
    EXPECT_EQ (logFile.getSize(), 0) << "a file made after first use switches nothing on";

    vesk::PluginLogs::deleteInstance();
    logs = vesk::PluginLogs::getInstance();
    ASSERT_TRUE (logs->isEnabled());
    ASSERT_TRUE (logFile.deleteFile());
    logs->write ("t", "m");
    EXPECT_EQ (readLines().size(), 1) << "deleting the file while enabled makes the next write create it";
}

// The user data folder on a disk that stalls: the first use returns at once, and what is written
// meanwhile waits, the newest maxWaitingLines of it, for the disk's answer.
TEST_F (PluginLogsTest, LinesWrittenBeforeTheDiskAnswersWaitBoundedAndAreWrittenOnceItDoes)
{
    ASSERT_TRUE (logFile.create());
    sonaplex::test::HeldDiskLooks held;
    const auto extra = 10;
    vesk::PluginLogs* logs = nullptr;
    {
        const sonaplex::test::Watchdog watchdog ("PluginLogs' first use and writes with the disk held");
        logs = vesk::PluginLogs::getInstance();
        for (int i = 0; i < (int) vesk::PluginLogs::maxWaitingLines + extra; ++i)
            logs->write ("PluginLogsTest", " DEBUG: waiting " + juce::String (i));
    }
    EXPECT_FALSE (logs->isKnown());
    EXPECT_EQ (logFile.getSize(), 0);

    held.release();
    const auto lines = readLines();
    ASSERT_EQ (lines.size(), (int) vesk::PluginLogs::maxWaitingLines);
    EXPECT_TRUE (lines[0].endsWith ("waiting " + juce::String (extra) + "\r")) << lines[0];
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("waiting " + juce::String ((int) vesk::PluginLogs::maxWaitingLines + extra - 1) + "\r"));
}

TEST_F (PluginLogsTest, AFolderOfThatNameLeavesLoggingOff)
{
    ASSERT_TRUE (logFile.createDirectory());
    auto* logs = vesk::PluginLogs::getInstance();
    EXPECT_FALSE (logs->isEnabled());
    logs->write ("t", "m");
    ASSERT_TRUE (vesk::PluginLogs::waitUntilWritten (waitLimitMs));
    EXPECT_TRUE (logFile.isDirectory());
}

TEST_F (PluginLogsTest, LinesFromSeveralThreadsNeverInterleave)
{
    ASSERT_TRUE (logFile.create());
    auto* logs = vesk::PluginLogs::getInstance();
    // Once the disk has answered: before, only the newest maxWaitingLines are kept, and how many
    // lines come before the answer depends on how busy the machine is.
    ASSERT_TRUE (logs->isEnabled());
    constexpr int numThreads = 4;
    constexpr int linesPerThread = 200;

    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([logs, t]
                              {
                                  for (int i = 0; i < linesPerThread; ++i)
                                      logs->write ("thread" + juce::String (t), " DEBUG: " + juce::String::repeatedString ("x", 200) + juce::String (i)); });

    for (auto& t : threads)
        t.join();

    const auto lines = readLines();
    ASSERT_EQ (lines.size(), numThreads * linesPerThread);

    for (const auto& line : lines)
        ASSERT_TRUE (std::regex_match (line.toStdString(), linePattern)) << line;
}

TEST_F (PluginLogsTest, AWriteWhileAnotherProgramHoldsTheLogReturnsAtOnceAndIsWrittenOnceTheLockIsFree)
{
    ASSERT_TRUE (logFile.create());
    auto* logs = vesk::PluginLogs::getInstance();
    ASSERT_TRUE (logs->isEnabled());
    vesk_test::FileLockHolder holder (logFile);
    ASSERT_TRUE (holder.isHolding());

    // On the message thread, as the controls write; the lock is held until the holder lets go.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    {
        const sonaplex::test::Watchdog watchdog ("PluginLogs::write with the log locked by another program");
        for (int i = 0; i < 3; ++i)
            logs->write ("PluginLogsTest", " DEBUG: written while locked " + juce::String (i));
    }
    EXPECT_FALSE (vesk::PluginLogs::waitUntilWritten (0)) << "the lines wait for the lock";
    EXPECT_TRUE (holder.isHolding() && holder.isRunning());
    EXPECT_EQ (logFile.getSize(), 0);

    ASSERT_TRUE (holder.letGo());
    const auto lines = readLines();
    ASSERT_EQ (lines.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (lines[i].endsWith ("[PluginLogsTest|]  DEBUG: written while locked " + juce::String (i) + "\r")) << lines[i];
}

TEST_F (PluginLogsTest, AReadOnlyFileIsReportedOnceAndStaysEnabled)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write to read-only files, so there is nothing to warn about";

    ASSERT_TRUE (logFile.create());
    ASSERT_TRUE (logFile.setReadOnly (true));

    auto* buffer = vesk::SystemErrorBuffer::getInstance();
    while (buffer->getNumRecords() > 0)
        buffer->removeRecord (buffer->getFirstRecord());

    auto* logs = vesk::PluginLogs::getInstance();
    EXPECT_TRUE (logs->isEnabled());
    logs->write ("t", "m");

    ASSERT_EQ (buffer->getNumRecords(), 1);
    const auto record = buffer->getFirstRecord();
    EXPECT_EQ (record.title, "ERROR");
    EXPECT_EQ (record.line, "71");
    EXPECT_TRUE (record.message.startsWith ("Warning: No write access to " + logFile.getFullPathName() + ". "));
    EXPECT_TRUE (record.message.endsWith ("correct.  The plugin will need to write to this location to save presets."));
    buffer->removeRecord (record);
}
} // namespace
