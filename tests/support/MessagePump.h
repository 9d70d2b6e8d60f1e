#pragma once

#include <functional>

namespace sonaplex::test
{
/** Runs the JUCE message loop on the calling (message) thread for the given time. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the time-out passes; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);
} // namespace sonaplex::test
