#include <vesk_core/diagnostics/CrashReportConsent.h>

#include <gtest/gtest.h>

namespace
{
using vesk::CrashReportConsent;

TEST (CrashReportConsentTest, FirstOpeningAsksOnceAndDefaultsToYes)
{
    juce::ValueTree config ("config");
    EXPECT_TRUE (CrashReportConsent::beginAskingIfUnanswered (config));
    EXPECT_TRUE (config.getProperty ("send_crash_reports").isBool());
    EXPECT_TRUE (CrashReportConsent::isGiven (config));

    // Unanswered, the next opening does not ask again.
    EXPECT_FALSE (CrashReportConsent::beginAskingIfUnanswered (config));
}

TEST (CrashReportConsentTest, AVoidValueCountsAsUnanswered)
{
    juce::ValueTree config ("config");
    config.setProperty ("send_crash_reports", juce::var(), nullptr);
    EXPECT_TRUE (CrashReportConsent::beginAskingIfUnanswered (config));
    EXPECT_TRUE (static_cast<bool> (config.getProperty ("send_crash_reports")));
}

TEST (CrashReportConsentTest, AnswersAreStoredAndReadBack)
{
    juce::ValueTree config ("config");
    CrashReportConsent::beginAskingIfUnanswered (config);

    EXPECT_FALSE (CrashReportConsent::storeAnswer (config, 1));
    EXPECT_FALSE (CrashReportConsent::isGiven (config));
    EXPECT_FALSE (CrashReportConsent::beginAskingIfUnanswered (config)) << "an answer is never asked again";
    EXPECT_FALSE (CrashReportConsent::isGiven (config));

    EXPECT_TRUE (CrashReportConsent::storeAnswer (config, 0));
    EXPECT_TRUE (CrashReportConsent::isGiven (config));
}
} // namespace
