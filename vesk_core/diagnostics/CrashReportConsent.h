#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
/** The consent rules for crash reports, kept in the configuration key "send_crash_reports"
    of the global configuration tree. Only the user's answer is ever stored there: while the
    question is open its default (reports may go) lives in memory, so a question left unanswered
    is asked again at the next opening. Message thread only (the tree belongs to it). */
struct CrashReportConsent
{
    /** The configuration key that holds the user's answer. */
    static const juce::Identifier key;

    /** Whether the user has answered: the key is present and not void. */
    static bool isAnswered (const juce::ValueTree& config);

    /** Whether reports may be sent: the stored answer as a boolean, or the default true while
        the question is unanswered. */
    static bool isGiven (const juce::ValueTree& config);

    /** Stores the consent dialog's answer: button 0 ("Yes") gives true, any other false; returns it. */
    static bool storeAnswer (juce::ValueTree& config, int buttonIndex);
};
} // namespace vesk
