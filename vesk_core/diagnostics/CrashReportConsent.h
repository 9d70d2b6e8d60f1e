#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
/** The consent rules for crash reports, kept in the configuration key "send_crash_reports"
    of the global configuration tree. Message thread only (the tree belongs to it). */
struct CrashReportConsent
{
    /** The configuration key that holds the user's answer. */
    static const juce::Identifier key;

    /** On opening an editor: true when the user has not answered yet (key absent or void), in which
        case the key is set to true at once, so that the question is asked only once. */
    static bool beginAskingIfUnanswered (juce::ValueTree& config);

    /** Whether reports may be sent: the key's value as a boolean (true until answered "No"). */
    static bool isGiven (const juce::ValueTree& config);

    /** Stores the consent dialog's answer: button 0 ("Yes") gives true, any other false; returns it. */
    static bool storeAnswer (juce::ValueTree& config, int buttonIndex);
};
} // namespace vesk
