/*
 * Gives each error log test the same starting point and puts the process-wide log state back
 * afterwards. The log reads its time from one atomic counter here, which tests set or move by
 * hand, so rate windows open without real waiting. Functions that read the log first wait for the
 * writer thread, then sort banner lines from record lines by their text.
 */
#include "ErrorLogFixture.h"

#include <vesk_core/utils/ErrorLogWriter.h>

#include <WaitLimit.h>

#include <atomic>

namespace vesk_test
{
namespace
{
    // Atomic, so another thread can read it while a test moves it. Adding past the largest 32-bit
    // value wraps to zero.
    std::atomic<juce::uint32> now{0};

    juce::uint32 readNow()
    {
        return now.load();
    }

    juce::StringArray readLines (const juce::File& file)
    {
        // Records go to the file through the log's writer thread: read once it has them all.
        EXPECT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
        juce::StringArray lines;
        file.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }
} // namespace

void ErrorLogFixture::SetUp()
{
    // What an earlier test reported lands before its file goes, never in this test's.
    ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
    buffer().clearRecords();
    // Tests count their window times from this value, such as 1000000 + 2999.
    setNow (1000000);
    vesk::ErrorLogWriter::setClock (&readNow);
    vesk::ErrorLogWriter::resetWindow();
    vesk::ErrorLogWriter::getLogFile().deleteFile();
}

void ErrorLogFixture::TearDown()
{
    // EXPECT, not ASSERT: after a timeout the clock and the buffer must still be put back for the
    // next test.
    EXPECT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
    vesk::ErrorLogWriter::getLogFile().deleteFile();
    vesk::ErrorLogWriter::setClock (nullptr);
    vesk::ErrorLogWriter::resetWindow();
    buffer().clearRecords();
}

void ErrorLogFixture::setNow (juce::uint32 milliseconds)
{
    now = milliseconds;
}

void ErrorLogFixture::advance (juce::uint32 milliseconds)
{
    now += milliseconds;
}

juce::File ErrorLogFixture::createLogFile() const
{
    const auto file = vesk::ErrorLogWriter::getLogFile();
    // Also makes missing parent folders, which a test may have deleted.
    EXPECT_TRUE (file.create().wasOk());
    return file;
}

juce::StringArray ErrorLogFixture::readRecordLines() const
{
    juce::StringArray records;

    for (const auto& line : readLines (vesk::ErrorLogWriter::getLogFile()))
        if (!line.startsWith ("*") && line != "log" && !line.startsWith ("Log started: "))
            records.add (line);

    return records;
}

int ErrorLogFixture::countBanners() const
{
    int count = 0;

    // The line "log" stands once in each banner, so counting it counts the banners.
    for (const auto& line : readLines (vesk::ErrorLogWriter::getLogFile()))
        count += line == "log" ? 1 : 0;

    return count;
}

vesk::SystemErrorBuffer& ErrorLogFixture::buffer() const
{
    return *vesk::SystemErrorBuffer::getInstance();
}
} // namespace vesk_test
