#pragma once

#include <juce_events/juce_events.h>

namespace sonaplex::platform
{
/**
    The X events that have reached the program but wait unhandled in Xlib's queue. JUCE looks at
    its X connection only when new bytes arrive there, so events that a synchronous X call from a
    timer or a posted message has read ahead wait for the next input, a pointer movement at the
    earliest: the exposures read as a window is taken down (its picture stays on the screen), a
    click read by an open menu's pointer polling (the menu stays open). An object of this class
    handles them every few milliseconds for as long as it exists. Message thread; nothing happens
    without an X display.
*/
class WaitingWindowEvents final : private juce::Timer
{
public:
    /** Handles the waiting events now. */
    static void handleNow();

    /** Waits for the X server to have sent every event that the requests made so far cause (a
        focus change asked for, a window taken down), then handles them with the waiting ones. */
    static void handleAfterServerRoundTrip();

    /** Handles the waiting events every intervalMs from now on. */
    explicit WaitingWindowEvents (int intervalMs = 20);
    ~WaitingWindowEvents() override;

    WaitingWindowEvents (const WaitingWindowEvents&) = delete;
    WaitingWindowEvents& operator= (const WaitingWindowEvents&) = delete;

private:
    void timerCallback() override;
};
} // namespace sonaplex::platform
