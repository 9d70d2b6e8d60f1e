#include "ShowPopupMenuAsync.h"

#include <platform/WaitingWindowEvents.h>


namespace vesk
{
void showPopupMenuAsync (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onClosed)
{
    JUCE_ASSERT_MESSAGE_THREAD

    using sonaplex::platform::WaitingWindowEvents;

    // A click on an item takes the keyboard to the menu's window (JUCE brings each window clicked
    // to the front), and no window of ours has it once that has gone.
    juce::Component::SafePointer<juce::Component> activeWindow;

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && peer->isFocused())
            activeWindow = &peer->getComponent();

    // JUCE runs this after its own closing step, which has taken the menu's window down from a
    // posted message and waited for the X server there: the exposures of the windows beneath
    // were read then and wait unhandled (the menu's picture would stay on the screen). The
    // keyboard goes back to the window that had it first, and its return is handled before the
    // choice runs: coming later, it would give the keys back to the component that last had them
    // there, away from a dialog the choice opens. What the choice reads ahead is handled once
    // the messages it posted have run.
    menu.showMenuAsync (options, [activeWindow, onClosed = std::move (onClosed)] (int itemId) mutable
                        {
                            if (activeWindow != nullptr && activeWindow->isShowing())
                                if (auto* peer = activeWindow->getPeer(); peer != nullptr && !peer->isFocused())
                                    peer->grabFocus();

                            WaitingWindowEvents::handleAfterServerRoundTrip();

                            if (onClosed)
                                onClosed (itemId);

                            juce::MessageManager::callAsync ([]
                                                             { WaitingWindowEvents::handleNow(); }); });
}
} // namespace vesk
