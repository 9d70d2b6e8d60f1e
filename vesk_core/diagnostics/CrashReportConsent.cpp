#include "CrashReportConsent.h"

namespace vesk
{
const juce::Identifier CrashReportConsent::key ("send_crash_reports");

bool CrashReportConsent::isAnswered (const juce::ValueTree& config)
{
    // A void value counts as absent: the question is asked again.
    return !config.getProperty (key).isVoid();
}

bool CrashReportConsent::isGiven (const juce::ValueTree& config)
{
    return !isAnswered (config) || static_cast<bool> (config.getProperty (key));
}

bool CrashReportConsent::storeAnswer (juce::ValueTree& config, int buttonIndex)
{
    const auto given = buttonIndex == 0;
    config.setProperty (key, given, nullptr);
    return given;
}
} // namespace vesk
