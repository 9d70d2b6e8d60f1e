#pragma once

#include "WaitLimit.h"

#include <functional>

namespace sonaplex::test
{
/** Runs the JUCE message loop on the calling (message) thread for the given time; the messages
    waiting when it is called are all handled first, however long that takes. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the time-out passes (the messages waiting
    when it is called are all handled first); returns the condition. Use waitLimitMs for events. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

/** Posts a message and runs the message loop until it is handled: true when that took no longer
    than timeoutMs, which shows the loop is not held. */
bool messageLoopRunsOn (int timeoutMs);
} // namespace sonaplex::test
