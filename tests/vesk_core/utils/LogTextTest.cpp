#include <vesk_core/utils/LogText.h>

#include <gtest/gtest.h>

#include <ctime>

TEST (LogTextTest, TheTimeReadsAsJuceWritesIt)
{
    // Midnight, morning, noon and afternoon, single- and double-digit days and hours.
    for (const std::time_t seconds : {std::time_t{0}, std::time_t{1520240823}, std::time_t{1520251200}, std::time_t{1520294399}, std::time_t{1700000000}, std::time (nullptr)})
    {
        const auto time = juce::Time ((juce::int64) seconds * 1000);
        for (const auto use24HourClock : {true, false})
            EXPECT_EQ (vesk::formatLogTime (seconds, use24HourClock), time.toString (true, true, true, use24HourClock)) << seconds;
    }
}
