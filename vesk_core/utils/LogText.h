#pragma once

#include <juce_core/juce_core.h>

#include <ctime>

namespace vesk
{
/** The local time of seconds as juce::Time::toString (true, true, true, use24HourClock) writes it
    ("5 Mar 2018 9:07:03", or "5 Mar 2018 9:07:03am"), without JUCE's translation tables: the log
    writer's thread calls it while the process's statics may be being destroyed (a host calling
    exit() with the plug-in loaded). Any thread. */
juce::String formatLogTime (std::time_t seconds, bool use24HourClock);
} // namespace vesk
