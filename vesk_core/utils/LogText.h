#pragma once

#include <juce_core/juce_core.h>

#include <ctime>

namespace vesk
{
/** The text as it goes into a log line: every character that could end or break a line, or that a
    terminal would act on (C0 and C1 controls, DEL, the Unicode line and paragraph separators), is
    written as an escape (\n, \r, \t, \xHH, \uHHHH) and each backslash is doubled, so a name or a
    message is one line whatever it holds and a reader can still tell exactly what it was. */
juce::String toOneLine (const juce::String& text);

/** The local time of seconds as juce::Time::toString (true, true, true, use24HourClock) writes it
    ("5 Mar 2018 9:07:03", or "5 Mar 2018 9:07:03am"), without JUCE's translation tables: the log
    writer's thread calls it while the process's statics may be being destroyed (a host calling
    exit() with the plug-in loaded). Any thread. */
juce::String formatLogTime (std::time_t seconds, bool use24HourClock);
} // namespace vesk
