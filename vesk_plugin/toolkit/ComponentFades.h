#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Hides the component at once; when it was showing, an image of it fades to nothing over
    200 ms in its place (the desktop's animator). Nothing for null. Message thread. */
void fadeOutComponent (juce::Component* component);

/** Fades the component in over the given time (made visible at alpha 0 first unless it is
    already visible and opaque), then brings it to the front. Nothing for null. Message thread. */
void fadeInComponent (juce::Component* component, int milliseconds);
} // namespace vesk
