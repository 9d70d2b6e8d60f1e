/*
 * Checks how consent to crash reports is read from and written to a property of a settings tree. A
 * missing or void property counts as unanswered but given, and reading it must not write to the
 * tree.
 */
#include <vesk_core/diagnostics/CrashReportConsent.h>

#include <gtest/gtest.h>

namespace
{
using vesk::CrashReportConsent;

TEST (CrashReportConsentTest, AnUnansweredQuestionDefaultsToYesWithoutStoringIt)
{
    // Absent or void: unanswered, whatever is asked of it.
    for (const auto isVoidSet : {false, true})
    {
        juce::ValueTree config ("config");

        if (isVoidSet)
            config.setProperty ("send_crash_reports", juce::var(), nullptr);

        EXPECT_FALSE (CrashReportConsent::isAnswered (config)) << isVoidSet;
        EXPECT_TRUE (CrashReportConsent::isGiven (config)) << isVoidSet;
        EXPECT_FALSE (CrashReportConsent::isAnswered (config)) << "reading stored nothing";
        EXPECT_EQ (config.getNumProperties(), isVoidSet ? 1 : 0);
    }
}

TEST (CrashReportConsentTest, AnswersAreStoredAndReadBack)
{
    juce::ValueTree config ("config");

    // The answer is a number where 1 refuses and 0 agrees; the return value matches what isGiven
    // says afterwards.
    EXPECT_FALSE (CrashReportConsent::storeAnswer (config, 1));
    EXPECT_TRUE (CrashReportConsent::isAnswered (config));
    EXPECT_FALSE (CrashReportConsent::isGiven (config));
    EXPECT_TRUE (config.getProperty ("send_crash_reports").isBool());

    EXPECT_TRUE (CrashReportConsent::storeAnswer (config, 0));
    EXPECT_TRUE (CrashReportConsent::isAnswered (config));
    EXPECT_TRUE (CrashReportConsent::isGiven (config));

    // Read back from "settings.dat" the answer is text.
    config.setProperty ("send_crash_reports", "0", nullptr);
    // Text "0" must read as a refusal, although it is a non-empty string.
    EXPECT_FALSE (CrashReportConsent::isGiven (config));
}
} // namespace
