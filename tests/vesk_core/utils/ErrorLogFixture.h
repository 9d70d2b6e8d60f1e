#pragma once

#include <gtest/gtest.h>
#include <vesk_core/utils/SystemErrorBuffer.h>

namespace vesk_test
{
/** Starts each test with an empty system error buffer, a fresh rate window, a settable clock and
    no error log file; removes the log file afterwards. Records reach the file through the log's
    writer thread: the reads wait until it has written every record reported before them. */
class ErrorLogFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Sets the clock the error log's rate limit reads. */
    static void setNow (juce::uint32 milliseconds);

    /** Moves that clock forward. */
    static void advance (juce::uint32 milliseconds);

    /** Creates the (empty) error log file, so that records are written. */
    juce::File createLogFile() const;

    /** The log's record lines, without JUCE's start banners, once the writer has them all. */
    juce::StringArray readRecordLines() const;

    /** The number of start banners (one per start of logging). */
    int countBanners() const;

    /** The process-wide display queue. */
    vesk::SystemErrorBuffer& buffer() const;
};
} // namespace vesk_test
