#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vesk
{
/** The visible components drawn in front of the component within its window: for it and each
    of its parents up to the top level, the visible siblings after it in its parent's list
    (JUCE paints children in list order), nearest level first. Message thread. */
std::vector<juce::Component*> findVisibleComponentsInFront (const juce::Component& component);

/** Whether a visible component in front of the component (see findVisibleComponentsInFront)
    overlaps its bounds. Message thread. */
bool isCoveredInItsWindow (const juce::Component& component);

/** Brings the component to the front of its siblings and gives it the keyboard focus, as
    toFront (true) does, unless the focus is held inside a component in front of it (a dialog
    or window over it), which keeps it: typing into an open dialog never lands elsewhere
    because a panel behind it was brought forward. Message thread. */
void toFrontKeepingFocusInFront (juce::Component& component);
} // namespace vesk
