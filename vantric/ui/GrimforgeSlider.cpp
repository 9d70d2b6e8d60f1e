/*
 * Diverts Alt-presses and Alt-drags to the registered listeners while the variation range is on;
 * other gestures go to juce::Slider.
 */
#include "GrimforgeSlider.h"

#include "ListenerWalk.h"

namespace vantric
{
GrimforgeSlider::GrimforgeSlider (bool variationEnabledToUse)
    : variationEnabled (variationEnabledToUse)
{
}

void GrimforgeSlider::addListener (Listener* listener)
{
    addListenerOnce (variationListeners, listener);
}

void GrimforgeSlider::removeListener (Listener* listener)
{
    variationListeners.erase (std::remove (variationListeners.begin(), variationListeners.end(), listener), variationListeners.end());
}

void GrimforgeSlider::mouseDown (const juce::MouseEvent& e)
{
    if (variationEnabled && e.mods.isAltDown())
    {
        callLastAddedFirst (variationListeners, [&e] (Listener& l)
                            { l.altMouseDown (e); });
        // Returning here keeps juce::Slider from starting a drag of its own, so an Alt-press
        // leaves the value alone.
        return;
    }

    juce::Slider::mouseDown (e);
}

void GrimforgeSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Tested before isEnabled, so Alt-drags reach the listeners of a disabled slider too.
    if (variationEnabled && e.mods.isAltDown())
        callLastAddedFirst (variationListeners, [&e] (Listener& l)
                            { l.altMouseDrag (e); });
    else if (isEnabled())
        juce::Slider::mouseDrag (e);
}
} // namespace vantric
