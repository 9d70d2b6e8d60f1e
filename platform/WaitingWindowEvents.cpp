// Sees JUCE's X layer (as DisplayConnection.cpp does): Xlib's macros stay out of other files.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "WaitingWindowEvents.h"

namespace sonaplex::platform
{
namespace
{
    void handleWaiting (bool afterRoundTrip)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return;

        int waiting = 0;
        int connection = -1;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;

            if (afterRoundTrip)
                juce::X11Symbols::getInstance()->xSync (display, False);

            waiting = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
            connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
        }

        // JUCE's own handler for the connection, as a plug-in host calls it when the connection
        // is readable: it takes events until Xlib's queue is empty.
        if (waiting > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    }
} // namespace

void WaitingWindowEvents::handleNow()
{
    handleWaiting (false);
}

void WaitingWindowEvents::handleAfterServerRoundTrip()
{
    handleWaiting (true);
}

WaitingWindowEvents::WaitingWindowEvents (int intervalMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    startTimer (intervalMs);
}

WaitingWindowEvents::~WaitingWindowEvents()
{
    stopTimer();
}

void WaitingWindowEvents::timerCallback()
{
    handleNow();
}
} // namespace sonaplex::platform
