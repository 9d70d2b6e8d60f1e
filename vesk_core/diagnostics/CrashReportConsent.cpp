#include "CrashReportConsent.h"

namespace vesk
{
const juce::Identifier CrashReportConsent::key ("send_crash_reports");

bool CrashReportConsent::beginAskingIfUnanswered (juce::ValueTree& config)
{
    // A void value counts as absent: the question is asked and the default stored.
    if (!config.getProperty (key).isVoid())
        return false;

    config.setProperty (key, true, nullptr);
    return true;
}

bool CrashReportConsent::isGiven (const juce::ValueTree& config)
{
    return static_cast<bool> (config.getProperty (key, true));
}

bool CrashReportConsent::storeAnswer (juce::ValueTree& config, int buttonIndex)
{
    const auto given = buttonIndex == 0;
    config.setProperty (key, given, nullptr);
    return given;
}
} // namespace vesk
